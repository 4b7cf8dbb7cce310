// IParam: one parameter record. Declared once (Init*) on the main thread
// before any other thread sees the plug-in; afterwards the description is
// read-only and the value is one double stored and loaded atomically, so
// Value() and Set() may be called from any thread.
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "wdl/wdlstring.h"

namespace iplug {

class IParam {
 public:
  enum EParamType { kTypeNone, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };
  enum EFlags { kFlagsNone = 0 };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Declarations. Integer, enumeration and boolean kinds are stepped with
  // step 1; every kind has the linear shape. A maximum below min + step is
  // raised to min + step. The value becomes the default snapped and clamped;
  // the default itself is kept as declared.
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "",
               int flags = 0, const char* group = "");
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = 0, const char* group = "");
  // Range 0 to n - 1, texts in value order.
  void InitEnum(const char* name, int defaultVal, std::initializer_list<const char*> texts,
                const char* label = "", int flags = 0, const char* group = "");
  void InitBool(const char* name, bool defaultVal, const char* label = "", int flags = 0,
                const char* group = "", const char* offText = "off", const char* onText = "on");
  // Declares the text shown for exactly this value (replaces an earlier one).
  void SetDisplayText(double value, const char* text);

  // The current real (not normalised) value. Any thread.
  double Value() const noexcept { return mValue.load(std::memory_order_acquire); }
  bool Bool() const noexcept { return Value() >= 0.5; }
  int Int() const noexcept { return static_cast<int>(Value()); }
  // Stores Constrain(value). A value that is not finite is refused and the
  // stored value stays. Any thread.
  void Set(double value) noexcept;
  // Snaps stepped kinds to whole steps, then clamps into [min, max]. A value
  // that is not finite is returned unchanged.
  double Constrain(double value) const noexcept;

  // Linear mapping between the range and 0..1 (results clamped to the range).
  double ToNormalized(double value) const noexcept;
  double FromNormalized(double normalized) const noexcept;
  double GetNormalized() const noexcept { return ToNormalized(Value()); }
  void SetNormalized(double normalized) noexcept { Set(FromNormalized(normalized)); }
  void SetToDefault() noexcept { Set(mDefault); }

  const char* GetName() const noexcept { return mName.c_str(); }
  const char* GetLabel() const noexcept { return mLabel.c_str(); }
  const char* GetGroup() const noexcept { return mGroup.c_str(); }
  int GetFlags() const noexcept { return mFlags; }
  double GetDefault() const noexcept { return mDefault; }
  double GetMin() const noexcept { return mMin; }
  double GetMax() const noexcept { return mMax; }
  double GetStep() const noexcept { return mStep; }
  EParamType Type() const noexcept { return mType; }
  // Integer, enumeration and boolean kinds.
  bool GetStepped() const noexcept { return mType == kTypeBool || mType == kTypeInt || mType == kTypeEnum; }

  int NDisplayTexts() const noexcept { return static_cast<int>(mDisplayTexts.size()); }
  // The idx-th declared text in declaration order ("" when idx is out of range)
  // and the value it stands for.
  const char* GetDisplayText(int idx) const noexcept;
  double GetDisplayTextValue(int idx) const noexcept;
  // The text declared for exactly this value, or null.
  const char* GetDisplayTextAtValue(double value) const noexcept;
  // The display text of a value: its declared text; otherwise, for a step of
  // 1, the value rounded to a whole number; otherwise the value with as many
  // decimals as the step has. withLabel appends " " and the unit label to a
  // value that has no declared text (when the label is not empty).
  void GetDisplay(double value, WDL_String& display, bool withLabel = false) const;
  void GetDisplay(WDL_String& display, bool withLabel = false) const { GetDisplay(Value(), display, withLabel); }

 private:
  void Init(EParamType type, const char* name, double defaultVal, double minVal, double maxVal,
            double step, const char* label, int flags, const char* group);

  EParamType mType = kTypeNone;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  int mFlags = 0;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDecimals = 0;
  std::vector<std::pair<double, std::string>> mDisplayTexts;
  std::atomic<double> mValue{0.0};
  static_assert(std::atomic<double>::is_always_lock_free, "values are read on the render thread");
};

}  // namespace iplug
