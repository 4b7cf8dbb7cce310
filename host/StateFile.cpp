/*
 * Moves a plug-in state between three forms: a cf dictionary, the StateFile struct and text.
 * Saving runs from StateFromDictionary through FormatStateFile to the disk, and restoring from
 * ReadStateFile through ParseStateFile to DictionaryFromState. An optional without a value stands
 * for an absent key in the struct, so absence survives each conversion. The parsers build their
 * result in a local and move it out at the end, which leaves the caller's value alone when the
 * input is refused.
 */
#include "host/StateFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "host/Text.h"

#include "plugin/Identity.h"

namespace ondulis::host {

namespace {

constexpr std::string_view kMagic = "ondulis-state 1";
constexpr const char* kHex = "0123456789abcdef";

// The -1 for a character that is no digit must be tested before two digits are combined. Upper
// case is accepted too, although the writer emits lower case.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts an optional minus and one to ten digits, with no plus sign or spaces. Ten digits reach
// 9999999999 at most, so the 64-bit sum cannot overflow before the range check.
bool ParseInt32(std::string_view text, int32_t& out) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 10) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // The sign goes on before the range check, so -2147483648 passes while 2147483648 is refused.
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Reverses Quote. It also takes raw bytes from 0x80 up, which Quote itself would write as \xHH, so
// a name typed in UTF-8 is accepted.
bool ParseQuoted(std::string_view text, std::string& out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  text = text.substr(1, text.size() - 2);
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '"') return false;
    if (c != '\\') {
      s += static_cast<char>(c);
      continue;
    }
    // Steps onto the escaped character. A value of quote, backslash, quote passes the outer check,
    // since it ends in a quote, and is refused here because nothing follows the backslash.
    if (++i >= text.size()) return false;
    if (text[i] == '"' || text[i] == '\\') {
      s += text[i];
    } else if (text[i] == 'x' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      const int byte = HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]);
      if (byte == 0) return false;  // a dictionary string ends at its first zero byte
      s += static_cast<char>(byte);
      // Moves to the second hex digit; the loop's own increment then leaves the escape.
      i += 2;
    } else {
      return false;
    }
  }
  out = std::move(s);
  return true;
}

// The result is printable ASCII on a single line: a line break in the name becomes \x0a and so
// cannot split the entry in the file.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    // Without the unsigned cast a byte such as 0xE9 could be negative, and the shift would index
    // kHex out of range. As 233 it gives the digits e and 9.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Empty text succeeds with an empty vector, so a data key without digits means zero bytes of data,
// which differs from having no data key.
bool ParseHex(std::string_view text, std::vector<uint8_t>& out) {
  if (text.size() % 2) return false;
  std::vector<uint8_t> bytes(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  out = std::move(bytes);
  return true;
}

void PutNumber(const cf::Dictionary& dict, const char* key, std::optional<int32_t>& out) {
  if (const cf::Number* n = dict.GetAs<cf::Number>(key)) out = n->GetSInt32();
}

}  // namespace

// Writes the keys that are set in a fixed order and ends each line with a line break, which
// ParseStateFile insists on even for the last one.
std::string FormatStateFile(const StateFile& state) {
  std::string out(kMagic);
  out += '\n';
  auto number = [&](const char* key, const std::optional<int32_t>& v) {
    if (v) out += std::string(key) + " " + std::to_string(*v) + "\n";
  };
  number("version", state.mVersion);
  number("type", state.mType);
  number("subtype", state.mSubtype);
  number("manufacturer", state.mManufacturer);
  if (state.mName) out += "name " + Quote(*state.mName) + "\n";
  if (state.mData) {
    out += "data ";
    // Two digits per byte plus the line break, so long data is appended without repeated
    // reallocation.
    out.reserve(out.size() + state.mData->size() * 2 + 1);
    for (uint8_t b : *state.mData) {
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    out += '\n';
  }
  return out;
}

bool ParseStateFile(std::string_view text, StateFile& out, std::string& error) {
  if (text.size() > kMaxStateFileBytes) {
    error = "the state file is larger than " + std::to_string(kMaxStateFileBytes) + " bytes";
    return false;
  }
  StateFile state;
  size_t lineNo = 0;
  bool sawMagic = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    // A last line without its break may have been cut short, and a shortened number or hex string
    // could still parse: "type 16350" would pass for the start of "type 1635083896".
    if (nl == std::string_view::npos) {
      error = "line " + std::to_string(lineNo + 1) + " does not end with a line break";
      return false;
    }
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };

    // This comes before blank lines and '#' lines are skipped, so neither may precede the format
    // line.
    if (!sawMagic) {
      if (line != kMagic) return fail("not an Ondulis state file (the first line must be \"" + std::string(kMagic) + "\")");
      sawMagic = true;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;

    // Without a space the whole line is the key and the value is empty. Numbers and the name then
    // fail to parse, while a bare "data" yields empty data. A second space would belong to the
    // value, so "type  5" is refused.
    const size_t sp = line.find(' ');
    const std::string_view key = line.substr(0, sp);
    const std::string_view value = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
    auto number = [&](std::optional<int32_t>& slot) {
      // The slot doubles as the record of keys already seen, so a repeat is refused even when it
      // gives the same value.
      if (slot) return fail("\"" + std::string(key) + "\" appears twice");
      int32_t v = 0;
      if (!ParseInt32(value, v)) return fail("\"" + std::string(key) + "\" wants a decimal 32-bit number");
      slot = v;
      return true;
    };

    if (key == "version") {
      if (!number(state.mVersion)) return false;
    } else if (key == "type") {
      if (!number(state.mType)) return false;
    } else if (key == "subtype") {
      if (!number(state.mSubtype)) return false;
    } else if (key == "manufacturer") {
      if (!number(state.mManufacturer)) return false;
    } else if (key == "name") {
      if (state.mName) return fail("\"name\" appears twice");
      std::string s;
      if (!ParseQuoted(value, s)) return fail("\"name\" wants a string in double quotes");
      state.mName = std::move(s);
    } else if (key == "data") {
      if (state.mData) return fail("\"data\" appears twice");
      std::vector<uint8_t> bytes;
      if (!ParseHex(value, bytes)) return fail("\"data\" wants an even number of hex digits");
      state.mData = std::move(bytes);
    } else {
      return fail("unknown key " + Quoted(key, 40));
    }
  }
  // Reached without the format line only when the text had no lines at all, since any other first
  // line has failed inside the loop.
  if (!sawMagic) {
    error = "the state file is empty";
    return false;
  }
  out = std::move(state);
  return true;
}

bool ReadStateFile(const std::string& path, StateFile& out, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) {
    error = "cannot open the state file " + Printable(path) + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof(buf), f.get());
    if (n == 0) break;
    // Tested before the append, so the text held in memory stays within the limit whatever the
    // file's size turns out to be.
    if (text.size() + n > kMaxStateFileBytes) {
      error = "the state file " + Printable(path) + " is larger than " + std::to_string(kMaxStateFileBytes) + " bytes";
      return false;
    }
    text.append(buf, n);
  }
  // fread returns 0 both at the end and on an error; ferror tells a complete file from one that
  // stopped part way.
  if (std::ferror(f.get())) {
    error = "cannot read the state file " + Printable(path) + ": " + std::strerror(errno);
    return false;
  }
  if (!ParseStateFile(text, out, error)) {
    error = Printable(path) + ", " + error;
    return false;
  }
  return true;
}

bool WriteStateFile(const std::string& path, const StateFile& state, std::string& error) {
  const std::string text = FormatStateFile(state);
  // The new text goes to a temporary file beside the old one, which a rename
  // then replaces whole: a failed write leaves the old file as it was. A
  // symbolic link is followed, so it keeps naming the state file.
  std::string target = path;
  // realpath fails for a file that does not exist yet, and the path is then used as given. Called
  // with a null buffer it allocates the result, which has to be freed here.
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  const size_t slash = target.find_last_of('/');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  // rename cannot cross file systems, so the temporary file shares the target's folder: "/a/b.txt"
  // gives "/a/.b.txt.XXXXXX", whose six X's mkstemp replaces to get an unused name.
  std::string temp = target.substr(0, nameAt) + "." + target.substr(nameAt) + ".XXXXXX";
  // The permissions an overwrite would have kept, or those a new file gets.
  struct stat old {};
  const bool existed = stat(target.c_str(), &old) == 0;
  mode_t mode = old.st_mode & 07777;
  if (!existed) {
    // umask can be read only by setting it, hence the swap to 0 and back. With a mask of 022 a new
    // file gets 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  int why = 0;
  // Keeps the error of the first step that failed, so later clean-up calls cannot replace the
  // cause that is reported. EIO fills in when a failed call left errno at 0.
  auto step = [&why](bool done) {
    if (!done && why == 0) why = errno != 0 ? errno : EIO;
    return done;
  };
  const int fd = mkstemp(temp.data());
  if (step(fd >= 0)) {
    // mkstemp creates the file readable and writable by its owner alone, so the wanted mode must
    // be set explicitly.
    step(fchmod(fd, mode) == 0);
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is repeated and does not count as a failure.
    for (size_t done = 0; why == 0 && done < text.size();) {
      const ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (step(n > 0)) done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (why == 0) step(fsync(fd) == 0);
    // Runs after a failure as well, to release the descriptor, and its own result counts because
    // close can report a late write error.
    step(close(fd) == 0);
    if (why == 0 && step(rename(temp.c_str(), target.c_str()) == 0)) return true;
    // Only failures get here, as success has returned after the rename.
    unlink(temp.c_str());
  }
  error = "cannot write the state file " + Printable(path) + ": " + std::strerror(why) +
          (existed ? " (the file there is unchanged)" : "");
  return false;
}

namespace {

// "'aufx' (1635083896)", or the number alone when its bytes are not letters.
std::string CodeText(int32_t code) {
  const auto u = static_cast<uint32_t>(code);
  std::string chars;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<char>((u >> shift) & 0xFF);
    // One byte outside the printable ASCII range is enough to fall back to the plain number.
    if (c < 0x20 || c > 0x7E) return std::to_string(code);
    chars += c;
  }
  return "'" + chars + "' (" + std::to_string(code) + ")";
}

}  // namespace

// Checks missing keys first, then differing codes, then the layout of the data, and returns the
// first problem it finds. Each later stage can thus rely on what the earlier ones ruled out or
// skip what is absent.
std::string DescribeRefusedState(const StateFile& refused, const StateFile& own, size_t parameterCount) {
  // A key counts as missing only if the plug-in's own state has it.
  const std::pair<const char*, bool> keys[] = {
      {"version", own.mVersion && !refused.mVersion},
      {"type", own.mType && !refused.mType},
      {"subtype", own.mSubtype && !refused.mSubtype},
      {"manufacturer", own.mManufacturer && !refused.mManufacturer},
      {"name", own.mName && !refused.mName},
      {"data", own.mData && !refused.mData},
  };
  for (const auto& [key, missing] : keys)
    if (missing) return std::string("the state has no \"") + key + "\" key";
  const std::tuple<const char*, const std::optional<int32_t>&, const std::optional<int32_t>&> codes[] = {
      {"type", refused.mType, own.mType},
      {"subtype", refused.mSubtype, own.mSubtype},
      {"manufacturer", refused.mManufacturer, own.mManufacturer},
  };
  for (const auto& [key, theirs, ours] : codes)
    if (theirs && ours && *theirs != *ours)
      return std::string("the state's ") + key + " is " + CodeText(*theirs) + ", this plug-in's is " + CodeText(*ours);

  if (refused.mData) {
    const std::vector<uint8_t>& d = *refused.mData;
    if (d.size() < 4)
      return "the state's data is " + std::to_string(d.size()) + " bytes, too few for the curve set's length field";
    // The length is stored low byte first: 3c 04 00 00 reads as 0x043c, or 1084. With 10
    // parameters the data then needs at least 4 + 1084 + 80 = 1168 bytes.
    const auto n = static_cast<int32_t>(static_cast<uint32_t>(d[0]) | static_cast<uint32_t>(d[1]) << 8 |
                                        static_cast<uint32_t>(d[2]) << 16 | static_cast<uint32_t>(d[3]) << 24);
    const size_t follow = d.size() - 4;
    if (n < 0 || static_cast<size_t>(n) > follow)
      return "the state's data says its curve set takes " + std::to_string(n) + " bytes, but " +
             std::to_string(follow) + " follow";
    // Cannot wrap below zero, as the length has just been shown to lie between 0 and follow.
    const size_t rest = follow - static_cast<size_t>(n);
    // Only a shortfall is named here; surplus bytes end in the general message.
    if (rest < 8 * parameterCount)
      return "after its " + std::to_string(n) + "-byte curve set the state's data holds " + std::to_string(rest) +
             " bytes of parameter values, but the plug-in's " + std::to_string(parameterCount) +
             " parameters take " + std::to_string(8 * parameterCount);
  }
  return "the plug-in refused the state's contents";
}

StateFile PluginStateFile(std::vector<uint8_t> data) {
  StateFile state;
  state.mVersion = kPluginVersion;
  state.mType = kComponentType;
  state.mSubtype = kSubtype;
  state.mManufacturer = kManufacturer;
  // An empty string still counts as a value, so the name key is written; leaving the optional
  // unset would drop it.
  state.mName = "";
  state.mData = std::move(data);
  return state;
}

StateFile StateFromDictionary(const cf::Dictionary& dict) {
  StateFile state;
  PutNumber(dict, "version", state.mVersion);
  PutNumber(dict, "type", state.mType);
  PutNumber(dict, "subtype", state.mSubtype);
  PutNumber(dict, "manufacturer", state.mManufacturer);
  if (const cf::String* s = dict.GetAs<cf::String>("name")) state.mName = s->Str();
  if (const cf::Data* d = dict.GetAs<cf::Data>("data"))
    state.mData = std::vector<uint8_t>(d->Bytes(), d->Bytes() + d->Length());
  return state;
}

// Sets no key for an unset optional, so the plug-in sees the same gaps that the state file had.
CFRef<cf::Dictionary> DictionaryFromState(const StateFile& state) {
  cf::Dictionary* d = cf::Dictionary::Create();
  CFRef<cf::Dictionary> dict(d);
  auto put = [d](const char* key, const cf::Object* value) {
    CFRef<cf::Object> held(value);  // the dictionary keeps its own reference
    d->Set(key, value);
  };
  if (state.mVersion) put("version", cf::Number::Create(*state.mVersion));
  if (state.mType) put("type", cf::Number::Create(*state.mType));
  if (state.mSubtype) put("subtype", cf::Number::Create(*state.mSubtype));
  if (state.mManufacturer) put("manufacturer", cf::Number::Create(*state.mManufacturer));
  if (state.mName) put("name", cf::String::Create(state.mName->c_str()));
  if (state.mData) put("data", cf::Data::Create(state.mData->data(), static_cast<int>(state.mData->size())));
  return dict;
}

}  // namespace ondulis::host
