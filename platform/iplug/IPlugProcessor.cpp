/*
 * Keeps the processing context that the audio hooks read, and supplies empty defaults for those
 * hooks. The constructor parses the channel text into a list of configurations, from which the
 * channel maximum, the LegalIO check and the initial connection counts follow.
 */
#include "iplug/IPlugProcessor.h"

#include <algorithm>
#include <cstdlib>

namespace iplug {

namespace {
// "2-2" or "1-1 2-2": configurations of input and output channel counts.
std::vector<IPlugProcessor::ChannelIO> ParseChannelIO(const char* text) {
  std::vector<IPlugProcessor::ChannelIO> configs;
  const char* p = text ? text : "";
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    char* end = nullptr;
    const long in = std::strtol(p, &end, 10);
    // Malformed text ends the parsing but keeps the pairs read so far: "2-2 x" gives one
    // configuration.
    if (end == p || *end != '-') break;
    p = end + 1;
    const long out = std::strtol(p, &end, 10);
    if (end == p) break;
    p = end;
    configs.push_back({static_cast<int>(in), static_cast<int>(out)});
  }
  return configs;
}
}  // namespace

IPlugProcessor::IPlugProcessor(const PluginConfig& config)
    : mChannelIO(ParseChannelIO(config.mChannelIO)), mLatency(config.mLatency) {
  mInChansConnected = MaxNChannels(kInput);
  mOutChansConnected = MaxNChannels(kOutput);
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::ProcessBlock(double**, double**, int) {}
void IPlugProcessor::OnReset() {}
void IPlugProcessor::OnMidiMsg(const IMidiMsg&) {}

int IPlugProcessor::MaxNChannels(ERoute direction) const noexcept {
  int n = 0;
  // Each direction is taken on its own: "1-2 2-1" gives 2 and 2, a pair LegalIO refuses.
  for (const ChannelIO& c : mChannelIO) n = std::max(n, direction == kInput ? c.mIn : c.mOut);
  return n;
}

bool IPlugProcessor::LegalIO(int nIn, int nOut) const noexcept {
  return std::any_of(mChannelIO.begin(), mChannelIO.end(),
                     [&](const ChannelIO& c) { return c.mIn == nIn && c.mOut == nOut; });
}

void IPlugProcessor::SetChannelConnections(ERoute direction, int nConnected) noexcept {
  (direction == kInput ? mInChansConnected : mOutChansConnected) = std::max(0, nConnected);
}

void IPlugProcessor::SetTimeInfo(const ITimeInfo& info) noexcept {
  mTimeInfo = info;
  // The flag is copied to an atomic because any thread may read it, while mTimeInfo stays with the
  // render thread.
  mTransportIsRunning.store(info.mTransportIsRunning, std::memory_order_relaxed);
}

}  // namespace iplug
