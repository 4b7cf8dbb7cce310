/*
 * Turns a Name=value argument into a parameter ID and the float the plug-in will be given, and
 * writes the texts that tell a user which names and values are accepted. ResolveParameter tries a
 * parameter's value strings first and its numeric range second. Its error messages and the listing
 * from DescribeParameters both use ValidValues, so they state a range in the same words.
 */
#include "host/Parameters.h"

#include <cmath>
#include <sstream>

#include "host/Options.h"
#include "host/Text.h"

namespace ondulis::host {

namespace {

// The stream's default of six significant digits hides the widening from float: 0.1f, about
// 0.1000000015 as a double, prints as 0.1.
std::string FormatNumber(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

std::string ValidValues(const ParameterDesc& p) {
  std::string range = FormatNumber(p.mMin) + " to " + FormatNumber(p.mMax);
  if (p.IsStepped()) range = "a whole number " + range;
  if (p.mValueStrings.empty()) return range;
  std::vector<std::string> texts;
  for (const std::string& t : p.mValueStrings) texts.push_back(Printable(t));
  return Join(texts) + " (or " + range + ")";
}

std::vector<std::string> Names(const std::vector<ParameterDesc>& params) {
  std::vector<std::string> names;
  for (const ParameterDesc& p : params) names.push_back(Printable(p.mName));
  return names;
}

}  // namespace

bool ResolveParameter(const std::vector<ParameterDesc>& params, const std::string& assignment,
                      ParameterSetting& out, std::string& error) {
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    error = "--param wants Name=value, got " + Quoted(assignment) + "; parameters: " + Join(Names(params));
    return false;
  }
  const std::string name = assignment.substr(0, eq);
  const std::string value = assignment.substr(eq + 1);

  const ParameterDesc* param = nullptr;
  for (const ParameterDesc& p : params)
    if (p.mName == name) param = &p;
  if (!param) {
    error = "unknown parameter " + Quoted(name) + "; parameters: " + Join(Names(params));
    return false;
  }

  // The strings count up from mMin in steps of one: with mMin 0 and the strings Hz and Sync, Sync
  // is index 1 and gives 1. They are tried before the number, so a string made of digits is
  // matched as text.
  for (size_t i = 0; i < param->mValueStrings.size(); ++i) {
    if (param->mValueStrings[i] == value) {
      out = {param->mID, static_cast<float>(param->mMin + static_cast<double>(i))};
      return true;
    }
  }
  double v = 0.0;
  const bool whole = ParseFiniteNumber(value, v) && (!param->IsStepped() || v == std::floor(v));
  // The range is the plug-in's, in single precision: compare the value the
  // plug-in will be given, so the documented ends (0.1 is 0.1f) are inside.
  const auto f = static_cast<float>(v);
  if (!whole || !(f >= param->mMin && f <= param->mMax)) {
    error = "bad value " + Quoted(value) + " for " + Printable(name) + "; valid: " + ValidValues(*param);
    return false;
  }
  out = {param->mID, f};
  return true;
}

std::string DescribeParameters(const std::vector<ParameterDesc>& params) {
  std::string out;
  for (const ParameterDesc& p : params) {
    out += "  " + Printable(p.mName) + ": " + ValidValues(p);
    if (!p.mUnitName.empty()) out += " " + Printable(p.mUnitName);
    // The reverse of the lookup in ResolveParameter: the default's distance from mMin picks its
    // string. The bounds are tested before the cast, because converting a negative double to
    // size_t is undefined.
    const double index = static_cast<double>(p.mDefault) - p.mMin;
    const bool named = index >= 0.0 && index < static_cast<double>(p.mValueStrings.size());
    out += ", default " + (named ? Printable(p.mValueStrings[static_cast<size_t>(index)]) : FormatNumber(p.mDefault)) +
           "\n";
  }
  return out;
}

}  // namespace ondulis::host
