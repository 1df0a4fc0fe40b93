// File types and path strings. Every file the program handles is identified
// by a number derived from its name through registered file-type tables; the
// file dialogs, dropped files and FileInfo use these numbers. Paths are
// backslash-separated texts of at most 259 characters.
#ifndef ZARIR_SERVICES_FILETYPE_H
#define ZARIR_SERVICES_FILETYPE_H

#include <cstdint>

#include "services/error.h"

enum {
  FILETYPE_END = -1,      // number of the row that ends a table
  FILETYPE_DEFAULT = -2,  // number of a table's default row
  FILETYPE_BITMAP = 0x69C,
  FILETYPE_DATA = 0xFFD,
  FILETYPE_WMF = 256,
  FILETYPE_EMF = 257,
  FILETYPE_PLACEABLE_WMF = 258,
};

// One row of a file-type table. A table ends with a FILETYPE_END row; a
// FILETYPE_DEFAULT row stands for every type without a row of its own.
struct FileTypeRow {
  int32_t number;
  const char *extension;  // without the dot; null for none
  const char *description;
};

// Owned by whoever registers the table (a static object); never freed.
struct FileTypeLink {
  FileTypeLink *next;
  const FileTypeRow *rows;
};

// Puts the table at the head of the list (searched first). Always null.
ErrorBlock *filetype_register(const FileTypeRow *rows, FileTypeLink *link);
// Forgets every registered table (links untouched), for tests and start-up.
void filetype_reset();

// The extension of the n-th row (from 0) of that type that has one, into
// output (size bytes, cut to fit); *found (if asked) is 1 then. Otherwise the
// output holds the last default row's extension met, or is empty.
void filetype_extension(int32_t type, char *output, int size, int n, int *found);
// The description of the first row of that type, else of the last default
// row met, else null.
const char *filetype_description(int32_t type);
// The same copied into output (empty when there is none).
void filetype_description_copy(int32_t type, char *output, int size);
// The type of an extension (letter case ignored); else the number of the last
// row without an extension, else -1.
int32_t filetype_of_extension(const char *extension);
// The type of a path: from its extension, else from a comma suffix in its
// leaf name ("picture,bmp"), else FILETYPE_DATA.
int32_t fs_file_type(const char *path);

// Added to a folder's file type where both matter (a folder dropped on a window).
enum { FILE_TYPE_DIRECTORY = 0x1000 };

// The extension of a path (after the last dot of its leaf), or the empty text
// at its end. Points into the path.
const char *fs_extension(const char *path);
// Appends a backslash (unless the text ends in one) and the leaf. Error 30
// formatted with "fs_strcat" (buffer unchanged) when even the backslash does
// not fit, with "xzstrncpyu" when the leaf had to be cut.
ErrorBlock *fs_strcat(char *buffer, int size, const char *leaf);
// Copies the directory into the buffer, then fs_strcat of the leaf.
ErrorBlock *fs_join(char *buffer, int size, const char *directory, const char *leaf);
// Just after the last backslash; else the last slash; else the last colon;
// else the whole path.
const char *fs_leaf(const char *path);
// 1 when the path has no extension; otherwise 0 when its extension equals the
// given one (letter case ignored), non-zero when not.
int fs_ext_differs(const char *path, const char *extension);
// Gives the path the extension (appends ".ext" or replaces a different one).
// Error 30 formatted with "fs_set_ext" (path unchanged) when size is short.
ErrorBlock *fs_set_ext(char *path, int size, const char *extension);
// Inserts text before the extension's dot, or appends it without one
// ("Sprites.spr" + "22" = "Sprites22.spr"). Error 30 formatted with
// "fs_insert_before_ext" (path unchanged) when size is short.
ErrorBlock *fs_insert_before_ext(char *path, int size, const char *text);

#endif
