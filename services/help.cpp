// The help tables: an index of windows sorted by number (searched by
// bisection), the entries of each window contiguous and in file order with
// its last one flagged, and the decoded texts one after another.
#include "services/help.h"

#include <cstring>

#include "services/filetype.h"
#include "services/memblock.h"
#include "services/reg.h"
#include "services/stream.h"
#include "services/sys.h"
#include "services/text.h"

namespace {

struct HelpIndexRow {
  int32_t window;
  int32_t first;  // index of the window's first entry
};

// The control number in bits 0-27, the last-of-window flag in bit 28.
struct HelpEntry {
  uint32_t control;
  int32_t text;  // byte offset into the texts
};

const uint32_t ENTRY_LAST = 1u << 28;
const uint32_t ENTRY_CONTROL = ENTRY_LAST - 1;

// Growth steps in bytes while loading; a finished load cuts each block to
// what it uses.
const int64_t TABLE_STEP_BYTES = 256;
const int64_t TEXT_STEP_BYTES = 512;

// A line of 1023 characters holds at most 512 control numbers.
const int MAX_CONTROLS = (HELP_LINE_CHARS + 1) / 2;

struct HelpTables {
  HelpIndexRow *index;  // owned MemBlock anchors, null before the first load
  HelpEntry *entries;
  char *texts;
  int32_t index_count;
  int32_t entry_count;
  int32_t text_bytes;
};

HelpTables tables = {nullptr, nullptr, nullptr, 0, 0, 0};

// One load in progress: the window of the previous line is remembered, so
// a run of lines for one window looks its name up once.
struct Loader {
  HelpWindowNumberFn window_number;
  char previous_name[HELP_LINE_CHARS + 1];
  int32_t previous_number;
  bool stop;
};

int compare_window(const void *element, const void *key) {
  int32_t a = static_cast<const HelpIndexRow *>(element)->window;
  int32_t b = *static_cast<const int32_t *>(key);
  return a < b ? -1 : a > b ? 1 : 0;
}

// The index row of the window, or null; *at gets where a row for it belongs.
HelpIndexRow *find_row(int32_t window, int32_t *at) {
  int result = -1;
  void *found = bsearch_position(&window, tables.index, tables.index_count, sizeof(HelpIndexRow),
                                 compare_window, &result);
  HelpIndexRow *row = static_cast<HelpIndexRow *>(found);
  *at = tables.index_count == 0 ? 0 : static_cast<int32_t>(row - tables.index);
  return tables.index_count > 0 && result == 0 ? row : nullptr;
}

// Reads one control number: its decimal digits alone, any other character
// ignored. "-1", the files' way of naming the window itself, is kept as the
// window's own number.
uint32_t read_control(const char *from, const char *to) {
  uint32_t value = 0;
  bool minus = false, digits = false;
  for (const char *p = from; p < to; p++) {
    if (*p >= '0' && *p <= '9') {
      value = (value * 10 + static_cast<uint32_t>(*p - '0')) & ENTRY_CONTROL;
      digits = true;
    } else if (*p == '-' && !digits) {
      minus = true;
    }
  }
  return minus && value == 1 ? static_cast<uint32_t>(HELP_WINDOW_ITSELF) : value;
}

// Adds one line (cut to HELP_LINE_CHARS, changed in place). The line is read
// whole and room is made before the tables change, so a line that ends the
// loading, or memory refused half-way, leaves them exactly as they were.
ErrorBlock *add_line(Loader *loader, char *line) {
  for (char *p = line; *p; p++)
    if (*p == '\t') *p = ' ';
  while (*line == ' ') line++;
  if (*line == '\0' || *line == '/') return nullptr;

  char *comma = strchr(line, ',');
  char *name_end = comma ? comma : line + strlen(line);
  char saved = *name_end;
  *name_end = '\0';
  if (text_compare_nocase(line, loader->previous_name) != 0 || loader->previous_name[0] == '\0') {
    text_copy_bounded(loader->previous_name, line, sizeof loader->previous_name);
    loader->previous_number = loader->window_number(line);
  }
  *name_end = saved;
  int32_t window = loader->previous_number;
  if (window < 1) return nullptr;

  uint32_t controls[MAX_CONTROLS];
  int count = 0;
  const char *p = comma ? comma + 1 : name_end;
  for (;;) {
    const char *field = p;
    while (*p && *p != ',' && *p != ':') p++;
    if (*p == '\0' || count == MAX_CONTROLS) {
      loader->stop = true;  // the numbers ended without a colon
      return nullptr;
    }
    controls[count++] = read_control(field, p);
    if (*p++ == ':') break;
  }
  char text[HELP_LINE_CHARS + 1];
  int text_length = 0;
  text_decode_bars(text, sizeof text, p, &text_length);

  int32_t at = 0;
  HelpIndexRow *row = find_row(window, &at);
  int64_t index_bytes = (tables.index_count + (row ? 0 : 1)) * (int64_t)sizeof(HelpIndexRow);
  int64_t entry_bytes = (tables.entry_count + count) * (int64_t)sizeof(HelpEntry);
  if (ErrorBlock *e = memblock_reserve(&tables.index, index_bytes, TABLE_STEP_BYTES)) return e;
  if (ErrorBlock *e = memblock_reserve(&tables.entries, entry_bytes, TABLE_STEP_BYTES)) return e;
  if (ErrorBlock *e =
          memblock_reserve(&tables.texts, tables.text_bytes + text_length, TEXT_STEP_BYTES))
    return e;
  row = find_row(window, &at);  // the index may have moved

  // The new entries go right behind the window's last one, or at the end
  // for a window not seen before.
  int32_t insert = tables.entry_count;
  if (row) {
    insert = row->first;
    while (!(tables.entries[insert].control & ENTRY_LAST)) insert++;
    tables.entries[insert].control &= ~ENTRY_LAST;
    insert++;
  }
  memmove(tables.entries + insert + count, tables.entries + insert,
          static_cast<size_t>(tables.entry_count - insert) * sizeof(HelpEntry));
  for (int i = 0; i < count; i++) {
    tables.entries[insert + i].control = controls[i];
    tables.entries[insert + i].text = tables.text_bytes;
  }
  tables.entries[insert + count - 1].control |= ENTRY_LAST;
  tables.entry_count += count;
  for (int32_t i = 0; i < tables.index_count; i++) {
    if (tables.index[i].window != window && tables.index[i].first >= insert)
      tables.index[i].first += count;
  }
  if (!row) {
    memmove(tables.index + at + 1, tables.index + at,
            static_cast<size_t>(tables.index_count - at) * sizeof(HelpIndexRow));
    tables.index[at].window = window;
    tables.index[at].first = insert;
    tables.index_count++;
  }
  memcpy(tables.texts + tables.text_bytes, text, static_cast<size_t>(text_length));
  tables.text_bytes += text_length;
  return nullptr;
}

// After a whole load the blocks hold exactly what they use.
void cut_tables() {
  if (tables.index)
    memblock_extend(&tables.index, tables.index_count * (int64_t)sizeof(HelpIndexRow));
  if (tables.entries)
    memblock_extend(&tables.entries, tables.entry_count * (int64_t)sizeof(HelpEntry));
  if (tables.texts) memblock_extend(&tables.texts, tables.text_bytes);
}

ErrorBlock *load_file(const char *directory, const char *name, Loader *loader) {
  char path[PATH_BYTES];
  if (ErrorBlock *e = fs_join(path, sizeof path, directory, name)) return e;
  FileInfo info;
  if (ErrorBlock *e = fs_info(path, &info)) return e;
  if (info.kind != FS_KIND_FILE) return error_raisef(ERR_NOT_FOUND, path);
  Stream stream;
  if (ErrorBlock *e = stream_open(path, 'r', STREAM_BUFFER_BYTES, &stream)) return e;
  ErrorBlock *e = nullptr;
  char line[HELP_LINE_CHARS + 1];
  while (!e && !loader->stop) {
    int at_end = 0;
    e = stream_read_line(&stream, line, sizeof line, &at_end);
    // A last line without its line end may be a file still being written.
    if (e || at_end) break;
    e = add_line(loader, line);
  }
  e = stream_close(&stream, e);
  if (!e) cut_tables();
  return e;
}

ErrorBlock *load_memory(const char *data, int64_t size, Loader *loader) {
  char line[HELP_LINE_CHARS + 1];
  int64_t i = 0;
  while (i < size && !loader->stop) {
    int n = 0;
    for (; i < size; i++) {
      unsigned char c = static_cast<unsigned char>(data[i]);
      if (c < 32 && c != '\t') break;
      if (n < HELP_LINE_CHARS) line[n++] = static_cast<char>(c);
    }
    line[n] = '\0';
    while (i < size && static_cast<unsigned char>(data[i]) < 32) i++;
    if (ErrorBlock *e = add_line(loader, line)) return e;
  }
  cut_tables();
  return nullptr;
}

}  // namespace

ErrorBlock *helpfile_load(const char *directory, const char *name,
                          HelpWindowNumberFn window_number) {
  Loader loader = {window_number, "", 0, false};
  if (directory) return load_file(directory, name, &loader);
  const void *data;
  uint32_t size;
  if (ErrorBlock *e = sys_resource_data(name, "INTHELP", &data, &size)) return e;
  return load_memory(static_cast<const char *>(data), size, &loader);
}

ErrorBlock *helpfile_load_memory(const char *data, int64_t size, HelpWindowNumberFn window_number) {
  Loader loader = {window_number, "", 0, false};
  return load_memory(data, size, &loader);
}

const char *help_lookup(int32_t window, int32_t control) {
  int32_t at = 0;
  HelpIndexRow *row = find_row(window, &at);
  if (!row) return nullptr;
  for (int32_t i = row->first; i < tables.entry_count; i++) {
    uint32_t number = tables.entries[i].control & ENTRY_CONTROL;
    if ((control >= 0 && number == static_cast<uint32_t>(control)) ||
        (control == -1 && number == HELP_WINDOW_ITSELF) || number == HELP_ANY_CONTROL)
      return tables.texts + tables.entries[i].text;
    if (tables.entries[i].control & ENTRY_LAST) break;
  }
  return nullptr;
}

void help_forget() {
  memblock_free(&tables.index);
  memblock_free(&tables.entries);
  memblock_free(&tables.texts);
  tables.index_count = tables.entry_count = tables.text_bytes = 0;
}
