// The notes the host plays into the plug-in: read from a Standard MIDI File
// (any format, any number of tracks, timed by the file's tempo map) or made
// from a list of times. Files are untrusted: one that is not a MIDI file,
// is cut short or damaged, or holds no notes is refused with a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondulis::host {

// One note message: a Note On or Note Off, status byte with its channel.
struct TimedNote {
  double mSeconds = 0.0;
  uint8_t mStatus = 0x90;
  uint8_t mKey = 60;
  uint8_t mVelocity = 100;
};

struct NoteList {
  std::vector<TimedNote> mNotes;  // in time order
  double mFirstTempo = 120.0;     // beats per minute; 120 where the file gives none
};

// Bigger files are refused before they are read.
inline constexpr size_t kMaxMidiFileBytes = 16u << 20;

bool ReadMidiFile(const std::string& path, NoteList& out, std::string& error);

// Note Ons (middle C, velocity 100, channel 1) at the given times.
NoteList NoteOnsAt(const std::vector<double>& seconds);

}  // namespace ondulis::host
