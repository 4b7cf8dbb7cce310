/*
 * Describes one plug-in parameter and keeps its current value in range. The public Init variants
 * all pass through Init, which sets the range, step and decimals first and then stores the
 * constrained default. Later changes go through Set, and normalised ones are mapped to the range
 * before it, so both are snapped and clamped by Constrain. Display looks for a declared text first
 * and formats the number otherwise.
 */
#include "iplug/IPlugParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace iplug {

namespace {
// Decimals needed to show a multiple of step exactly (0.01 -> 2, 0.001 -> 3).
int DecimalsOf(double step) {
  // Multiplies by ten until the number is whole within a tolerance, since steps such as 0.1 are
  // inexact in binary. A step of 0.25 goes 0.25, 2.5, 25 and gives 2.
  double scaled = std::fabs(step);
  for (int d = 0; d < 15; ++d) {
    if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled)) return d;
    scaled *= 10.0;
  }
  return 15;
}
}  // namespace

void IParam::Init(EParamType type, const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label, int flags, const char* group) {
  mType = type;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  mFlags = flags;
  mStep = step > 0.0 && std::isfinite(step) ? step : 1.0;
  mMin = minVal;
  // Equal or reversed bounds would leave ToNormalized no range to divide by. An enumeration with a
  // single text therefore gets the range 0 to 1.
  mMax = maxVal < minVal + mStep ? minVal + mStep : maxVal;
  mDefault = defaultVal;
  mDecimals = DecimalsOf(mStep);
  mDisplayTexts.clear();
  // Constrain reads the type, step and bounds, so they must be set before this call. It returns a
  // NaN or infinite default unchanged, and the minimum is stored instead.
  const double v = Constrain(defaultVal);
  mValue.store(std::isfinite(v) ? v : mMin, std::memory_order_release);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label, int flags,
                     const char* group) {
  Init(kTypeInt, name, defaultVal, minVal, maxVal, 1.0, label, flags, group);
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, int flags, const char* group) {
  Init(kTypeDouble, name, defaultVal, minVal, maxVal, step, label, flags, group);
}

void IParam::InitEnum(const char* name, int defaultVal, std::initializer_list<const char*> texts, const char* label,
                      int flags, const char* group) {
  const int n = static_cast<int>(texts.size());
  Init(kTypeEnum, name, defaultVal, 0, n - 1, 1.0, label, flags, group);
  int i = 0;
  // Init empties the text list, so texts can only be added after it.
  for (const char* t : texts) SetDisplayText(i++, t);
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label, int flags, const char* group,
                      const char* offText, const char* onText) {
  Init(kTypeBool, name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags, group);
  SetDisplayText(0.0, offText);
  SetDisplayText(1.0, onText);
}

void IParam::SetDisplayText(double value, const char* text) {
  for (auto& e : mDisplayTexts) {
    if (e.first == value) {
      e.second = text ? text : "";
      return;
    }
  }
  mDisplayTexts.emplace_back(value, text ? text : "");
}

double IParam::Constrain(double value) const noexcept {
  if (!std::isfinite(value)) return value;
  // Steps count from zero, not from the minimum. Halves round away from zero: 2.5 becomes 3 and
  // -2.5 becomes -3.
  if (GetStepped()) value = std::round(value / mStep) * mStep;
  return std::clamp(value, mMin, mMax);
}

void IParam::Set(double value) noexcept {
  if (!std::isfinite(value)) return;
  mValue.store(Constrain(value), std::memory_order_release);
}

double IParam::ToNormalized(double value) const noexcept {
  if (!std::isfinite(value)) return 0.0;
  return std::clamp((value - mMin) / (mMax - mMin), 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const noexcept {
  if (!std::isfinite(normalized)) return mMin;
  return mMin + std::clamp(normalized, 0.0, 1.0) * (mMax - mMin);
}

const char* IParam::GetDisplayText(int idx) const noexcept {
  return idx >= 0 && idx < NDisplayTexts() ? mDisplayTexts[static_cast<size_t>(idx)].second.c_str() : "";
}

double IParam::GetDisplayTextValue(int idx) const noexcept {
  return idx >= 0 && idx < NDisplayTexts() ? mDisplayTexts[static_cast<size_t>(idx)].first : 0.0;
}

const char* IParam::GetDisplayTextAtValue(double value) const noexcept {
  for (const auto& e : mDisplayTexts)
    if (e.first == value) return e.second.c_str();
  return nullptr;
}

void IParam::GetDisplay(double value, WDL_String& display, bool withLabel) const {
  // The match is exact: an enumeration value of 1.4 finds no text and shows as 1. An empty
  // declared text still counts, as only null means none.
  if (const char* text = GetDisplayTextAtValue(value)) {
    display.Set(text);
    return;
  }
  char buf[64];
  if (!std::isfinite(value)) {
    std::snprintf(buf, sizeof buf, "%f", value);
  } else if (mStep == 1.0) {
    std::snprintf(buf, sizeof buf, "%.0f", std::round(value));
  } else {
    std::snprintf(buf, sizeof buf, "%.*f", mDecimals, value);
  }
  // A value that rounds to zero shows without a minus sign.
  const char* shown = buf;
  // With two decimals, -0.004 prints as -0.00 and becomes 0.00, while -0.05 contains a 5 and keeps
  // its sign.
  if (buf[0] == '-' && std::strspn(buf + 1, "0.") == std::strlen(buf + 1)) shown = buf + 1;
  display.Set(shown);
  if (withLabel && !mLabel.empty()) {
    display.Append(" ");
    display.Append(mLabel.c_str());
  }
}

}  // namespace iplug
