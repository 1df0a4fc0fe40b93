/*
 * Keeps a list of registered file-type tables, newest first, and maps between type numbers,
 * extensions and descriptions by walking every row of every table in list order. Default rows and
 * rows without an extension supply fallbacks when no row matches. The path helpers find the
 * extension and leaf of backslash paths, join them, and rewrite extensions inside caller buffers,
 * raising ERR_MAX_STRING when the result would not fit. Tables must be registered before lookups
 * and must outlive registration, since the list points into them.
 */
#include "services/filetype.h"

#include <cstring>

#include "services/text.h"

namespace {

// Newest table first.
FileTypeLink *table_head;

// The dot that starts the path's extension, or null. As PathFindExtensionA:
// the last dot after the last backslash or space.
const char *extension_dot(const char *path) {
  const char *dot = nullptr;
  // A backslash or space forgets any earlier dot: "a.b\c" and "a.b c" give null, "my file.txt"
  // gives the dot of ".txt".
  for (const char *p = path; *p; p++) {
    if (*p == '\\' || *p == ' ')
      dot = nullptr;
    else if (*p == '.')
      dot = p;
  }
  return dot;
}

}  // namespace

ErrorBlock *filetype_register(const FileTypeRow *rows, FileTypeLink *link) {
  link->rows = rows;
  // Pushing at the head makes the latest table win every search.
  link->next = table_head;
  table_head = link;
  return nullptr;
}

void filetype_reset() { table_head = nullptr; }

void filetype_extension(int32_t type, char *output, int size, int n, int *found) {
  if (found) *found = 0;
  output[0] = '\0';
  int seen = 0;
  for (const FileTypeLink *link = table_head; link; link = link->next) {
    for (const FileTypeRow *row = link->rows; row->number != FILETYPE_END; row++) {
      if (row->number == type && row->extension) {
        // seen counts only rows of this type that have an extension, across all tables, so n = 1
        // picks the second such row.
        if (seen++ == n) {
          text_copy_bounded(output, row->extension, size);
          if (found) *found = 1;
          return;
        }
      } else if (row->number == FILETYPE_DEFAULT && row->extension) {
        // A later default row overwrites an earlier one's extension, so the last default met is
        // what stays when no n-th row exists.
        text_copy_bounded(output, row->extension, size);
      }
    }
  }
}

const char *filetype_description(int32_t type) {
  const char *fallback = nullptr;
  for (const FileTypeLink *link = table_head; link; link = link->next) {
    for (const FileTypeRow *row = link->rows; row->number != FILETYPE_END; row++) {
      if (row->number == type) return row->description;
      // Only the first exact row counts; for defaults the last one seen wins.
      if (row->number == FILETYPE_DEFAULT) fallback = row->description;
    }
  }
  return fallback;
}

void filetype_description_copy(int32_t type, char *output, int size) {
  const char *description = filetype_description(type);
  text_copy_bounded(output, description ? description : "", size);
}

int32_t filetype_of_extension(const char *extension) {
  int32_t fallback = -1;
  for (const FileTypeLink *link = table_head; link; link = link->next) {
    for (const FileTypeRow *row = link->rows; row->number != FILETYPE_END; row++) {
      // Any row without an extension, default rows included, becomes the fallback.
      if (!row->extension)
        fallback = row->number;
      else if (text_compare_nocase(row->extension, extension) == 0)
        return row->number;
    }
  }
  return fallback;
}

int32_t fs_file_type(const char *path) {
  const char *dot = extension_dot(path);
  if (dot) return filetype_of_extension(dot + 1);
  const char *comma = strrchr(path, ',');
  // "dir\pic,bmp" gives "bmp"; in "a,b\c" the comma lies before the leaf, so the result is
  // FILETYPE_DATA.
  if (comma && comma >= fs_leaf(path)) return filetype_of_extension(comma + 1);
  return FILETYPE_DATA;
}

const char *fs_extension(const char *path) {
  const char *dot = extension_dot(path);
  // Never null: without an extension the caller gets the terminator's address.
  return dot ? dot + 1 : path + strlen(path);
}

ErrorBlock *fs_strcat(char *buffer, int size, const char *leaf) {
  int length = static_cast<int>(strlen(buffer));
  // An empty buffer also gets the backslash: "" joined with "x" gives "\x".
  if (length == 0 || buffer[length - 1] != '\\') {
    if (length >= size - 1) return error_raisef(ERR_MAX_STRING, "fs_strcat");
    buffer[length++] = '\\';
    buffer[length] = '\0';
  }
  return xzstrncpyu(buffer + length, leaf, size - length);
}

ErrorBlock *fs_join(char *buffer, int size, const char *directory, const char *leaf) {
  // A cut directory would name some other place: stop there.
  if (ErrorBlock *e = xzstrncpyu(buffer, directory, size)) return e;
  return fs_strcat(buffer, size, leaf);
}

const char *fs_leaf(const char *path) {
  const char *cut = strrchr(path, '\\');
  if (!cut) cut = strrchr(path, '/');
  if (!cut) cut = strrchr(path, ':');
  return cut ? cut + 1 : path;
}

int fs_ext_differs(const char *path, const char *extension) {
  const char *dot = extension_dot(path);
  if (!dot) return 1;
  return text_compare_nocase(dot + 1, extension);
}

ErrorBlock *fs_set_ext(char *path, int size, const char *extension) {
  char *dot = const_cast<char *>(extension_dot(path));
  // A match in any letter case leaves the path as it is, case included.
  if (dot && text_compare_nocase(dot + 1, extension) == 0) return nullptr;
  size_t keep = dot ? static_cast<size_t>(dot - path) : strlen(path);
  size_t ext_length = strlen(extension);
  // "a.txt" with "bmp" needs 1 + 1 + 3 + 1 = 6 bytes: the kept stem, the dot, the extension and
  // its terminator.
  if (keep + 1 + ext_length + 1 > static_cast<size_t>(size))
    return error_raisef(ERR_MAX_STRING, "fs_set_ext");
  path[keep] = '.';
  memcpy(path + keep + 1, extension, ext_length + 1);
  return nullptr;
}

ErrorBlock *fs_insert_before_ext(char *path, int size, const char *text) {
  size_t length = strlen(path);
  const char *dot = extension_dot(path);
  size_t at = dot ? static_cast<size_t>(dot - path) : length;
  size_t text_length = strlen(text);
  if (length + text_length + 1 > static_cast<size_t>(size))
    return error_raisef(ERR_MAX_STRING, "fs_insert_before_ext");
  // The tail is moved with its terminator: in "Sprites.spr" at = 7, so 5 bytes shift right by the
  // text's length.
  memmove(path + at + text_length, path + at, length - at + 1);
  memcpy(path + at, text, text_length);
  return nullptr;
}
