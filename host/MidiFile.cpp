/*
 * Turns a Standard MIDI File, or a bare list of times, into the notes the host plays. ReadMidiFile
 * holds the whole file in memory, checks its chunk lengths, and only then lets libsmf parse it and
 * copies out the note messages with their times in seconds. A step that fails returns false with a
 * message and leaves the caller's list as it was.
 */
#include "host/MidiFile.h"

#include <glib.h>  // before smf.h, which includes it inside extern "C"
#include <smf.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/Text.h"

namespace ondulis::host {

namespace {

uint32_t Be32(const unsigned char* p) {
  // Each byte is widened before its shift: it would otherwise promote to int, where a first byte
  // of 0x80 or more reaches the sign bit. 00 00 01 02 gives 258.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

// The chunk layout, checked before libsmf sees the bytes: libsmf reads a
// cut file as far as it goes and keeps what it made of it.
bool CheckChunks(const std::string& bytes, std::string& why) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  if (size < 4 || std::memcmp(p, "MThd", 4) != 0) {
    why = "is not a Standard MIDI File (it does not start with an MThd header)";
    return false;
  }
  const uint32_t headerLength = size < 8 ? 0 : Be32(p + 4);
  if (size < 14 || headerLength < 6 || headerLength > size - 8) {
    why = "is cut short in its MThd header";
    return false;
  }
  const unsigned declaredTracks = static_cast<unsigned>(p[10]) << 8 | p[11];
  unsigned tracks = 0;
  // With the usual header length of 6 the first chunk starts at byte 14. The length check below
  // keeps at from passing size, so size - at cannot wrap.
  for (size_t at = 8 + headerLength; at < size;) {
    if (size - at < 8) {
      why = "is cut short: " + std::to_string(size - at) + " stray bytes after its last chunk";
      return false;
    }
    const uint32_t length = Be32(p + at + 4);
    if (length > size - at - 8) {
      why = "is cut short: a chunk at byte " + std::to_string(at) + " says it holds " + std::to_string(length) +
            " bytes, but " + std::to_string(size - at - 8) + " follow";
      return false;
    }
    // Chunks of other types are stepped over uncounted, and more tracks than declared are
    // accepted.
    if (std::memcmp(p + at, "MTrk", 4) == 0) ++tracks;
    at += 8 + length;
  }
  if (tracks < declaredTracks) {
    why = "is cut short: its header declares " + std::to_string(declaredTracks) + " tracks, but it holds " +
          std::to_string(tracks);
    return false;
  }
  return true;
}

// Collects what libsmf complains about while it parses.
void KeepComplaint(const gchar*, GLogLevelFlags level, const gchar* message, gpointer user) {
  auto* first = static_cast<std::string*>(user);
  if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) && first->empty() && message)
    *first = message;
}

}  // namespace

bool ReadMidiFile(const std::string& path, NoteList& out, std::string& error) {
  const std::string shown = Printable(path);
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) {
    error = "cannot open the MIDI file " + shown + ": " + std::strerror(errno);
    return false;
  }
  std::string bytes;
  char buf[65536];
  // The limit is tested before each append, so bytes never outgrows it; this also keeps the size
  // within the int that libsmf takes.
  for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f.get())) > 0;) {
    if (bytes.size() + n > kMaxMidiFileBytes) {
      error = "the MIDI file " + shown + " is larger than " + std::to_string(kMaxMidiFileBytes) + " bytes";
      return false;
    }
    bytes.append(buf, n);
  }
  if (std::ferror(f.get())) {
    error = "cannot read the MIDI file " + shown + ": " + std::strerror(errno);
    return false;
  }
  std::string why;
  if (!CheckChunks(bytes, why)) {
    error = "the MIDI file " + shown + " " + why;
    return false;
  }

  std::string complaint;
  // The handler holds a pointer to the local complaint, so it must be removed before this function
  // returns. A warning or worse refuses the file even if libsmf returned a result.
  const guint handler = g_log_set_handler("libsmf", G_LOG_LEVEL_MASK, &KeepComplaint, &complaint);
  std::unique_ptr<smf_t, void (*)(smf_t*)> smf(smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())),
                                               &smf_delete);
  g_log_remove_handler("libsmf", handler);
  if (!smf || !complaint.empty()) {
    error = "the MIDI file " + shown + " is damaged" + (complaint.empty() ? "" : " (" + Printable(complaint) + ")");
    return false;
  }

  NoteList list;
  // 500000 microseconds per quarter note give 120 beats per minute; a zero would divide by zero,
  // so the default stays.
  if (const smf_tempo_t* tempo = smf_get_tempo_by_number(smf.get(), 0); tempo && tempo->microseconds_per_quarter_note > 0)
    list.mFirstTempo = 60e6 / tempo->microseconds_per_quarter_note;
  bool anyNoteOn = false;
  smf_rewind(smf.get());
  while (const smf_event_t* e = smf_get_next_event(smf.get())) {
    if (smf_event_is_metadata(e) || e->midi_buffer_length != 3) continue;
    const uint8_t status = e->midi_buffer[0];
    const uint8_t kind = status & 0xF0;
    if (kind != 0x80 && kind != 0x90) continue;
    // A Note On with velocity 0 is a release by MIDI convention: it is kept in the list but does
    // not count as a note.
    anyNoteOn = anyNoteOn || (kind == 0x90 && e->midi_buffer[2] > 0);
    list.mNotes.push_back({e->time_seconds, status, e->midi_buffer[1], e->midi_buffer[2]});
  }
  if (!anyNoteOn) {
    error = "the MIDI file " + shown + " holds no notes (no Note On)";
    return false;
  }
  out = std::move(list);
  return true;
}

NoteList NoteOnsAt(const std::vector<double>& seconds) {
  NoteList list;
  // The times are taken in the order given, so the caller must pass them ascending; no Note Offs
  // are made.
  for (double t : seconds) list.mNotes.push_back({t, 0x90, 60, 100});
  return list;
}

}  // namespace ondulis::host
