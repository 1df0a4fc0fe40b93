// The tracer program in its own windows under Wine: the file dialogs'
// filters and extension rules, loading by file type, the picture's size on
// load, the vector pane growing while a trace runs, cancelling, the divider
// dragged with the pointer, and files dropped on the windows.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "engine/exact.h"
#include "engine/pathlist.h"
#include "engine/smallregions.h"
#include "formats/bmp.h"
#include "formats/svg.h"
#include "graphics/units.h"
#include "resources/tracer/ids.h"
#include "services/filetype.h"
#include "services/text.h"
#include "tests/support/screen.h"
#include "toolkit/broadcast.h"
#include "toolkit/gadgets/coords.h"
#include "toolkit/gadgets/filedlg.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/gadgets/winops.h"
#include "toolkit/help.h"
#include "toolkit/keys.h"
#include "toolkit/scroll.h"
#include "toolkit/task.h"

namespace {

int answer_no(HWND, const char *) { return IDNO; }

// The program as it starts, minus the poll loop: the tests pump instead.
class AppEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    app_reset();
    ErrorBlock *e = task_init("Zarir", "Zarir", "!Zarir", nullptr, 0, nullptr);
    if (!e) e = app_register_tables();
    if (!e) e = create_main_windows();
    ASSERT_EQ(e, nullptr) << e->text;
    // Tests open and drop pictures over unsaved tracings: the question is
    // answered No unless a test asks for more.
    app_set_question(answer_no);
    testsupport_pump();
  }
};
testing::Environment *const environment = testing::AddGlobalTestEnvironment(new AppEnvironment);

std::string temp_path(const char *leaf) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  return std::string(folder) + leaf;
}

// A picture kept for the decoders' tests, by its Windows name.
std::string decode_fixture(const char *leaf) {
  std::string path = std::string(ZARIR_TESTDATA_DIR) + "/decode/" + leaf;
  for (char &c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

// An 8-bit BMP of w x h pixels (palette of 4 colours: white, blue, green,
// red) in cells of index (x / cell + y / cell) % 4, y counted from the
// bottom row, with the resolution in pixels per metre (0: none).
std::string write_bmp(const char *leaf, int32_t w, int32_t h, int32_t ppm, int32_t cell = 4) {
  int32_t stride = (w + 3) & ~3;
  std::vector<uint8_t> b(54 + 16 + stride * h);
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, (uint32_t)b.size());
  put32(10, 54 + 16);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 8;
  put32(38, ppm);
  put32(42, ppm);
  put32(46, 4);
  const uint32_t palette[] = {0xFFFFFF, 0x0000FF, 0x00C000, 0xFF0000};  // B G R 0 order below
  for (int i = 0; i < 4; i++) put32(54 + 4 * i, palette[i]);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) b[70 + y * stride + x] = (uint8_t)((x / cell + y / cell) % 4);
  std::string path = temp_path(leaf);
  FILE *f = fopen(path.c_str(), "wb");
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
  return path;
}

// ---------------------------------------------------------------- dialogs

// A literal with its NULs, without the one the compiler adds.
template <size_t N>
std::string raw(const char (&text)[N]) {
  return std::string(text, N - 1);
}

std::string filter_text(const char *filter, int32_t size) {
  // Up to and including the empty text that ends the list.
  int32_t n = 0;
  while (n + 1 < size && !(filter[n] == 0 && filter[n + 1] == 0)) n++;
  return std::string(filter, n + 2);
}

TEST(FileDialogs, OpenFiltersListEveryGroupsPatterns) {
  static const int32_t bmp[] = {FILETYPE_BITMAP};
  static const int32_t bmp_all[] = {FILETYPE_BITMAP, -1};
  static const int32_t pictures[] = {FILETYPE_BITMAP, FILETYPE_JPEG, FILETYPE_PNG};
  struct Row {
    FileGroup group;
    int32_t size;
    std::string expected;
  };
  const Row rows[] = {
      {{"Bitmap files (*.bmp)", 1, bmp}, 256, raw("Bitmap files (*.bmp)\0*.bmp;\0\0")},
      {{"Pictures", 2, bmp_all}, 256, raw("Pictures\0*.bmp;*.*;\0\0")},
      // Every extension of a type of several rows.
      {{"Pictures", 3, pictures}, 256, raw("Pictures\0*.bmp;*.jpg;*.jpeg;*.png;\0\0")},
      // Cut to fit, the list is still ended by two NULs inside the buffer.
      {{"Bitmap files (*.bmp)", 1, bmp}, 12, raw("Bitmap file\0\0")},
      {{"Bits", 1, bmp}, 10, raw("Bits\0*.bm\0\0").substr(0, 10)},
  };
  for (const Row &row : rows) {
    char filter[256];
    memset(filter, 'x', sizeof filter);
    file_open_filter(&row.group, 1, filter, row.size);
    std::string got = filter_text(filter, row.size);
    if (row.size >= 256) {
      EXPECT_EQ(got, row.expected);
    } else {
      EXPECT_LE(got.size(), (size_t)row.size);
      EXPECT_EQ(filter[row.size - 1], 0);
      EXPECT_EQ(filter[row.size - 2], 0);
    }
  }
}

TEST(FileDialogs, InitialFolderIsThePathBeforeItsLeaf) {
  const char *rows[][2] = {
      {"tracing", ""}, {"C:\\x.bmp", "C:"}, {"C:\\a\\b.bmp", "C:\\a"}, {"d/e.bmp", "d"}};
  for (auto &row : rows) {
    char folder[MAX_PATH];
    file_initial_folder(row[0], folder, sizeof folder);
    EXPECT_STREQ(folder, row[1]) << row[0];
  }
}

// The dialog's answer in the tests: the name typed, or a cancel.
const char *typed_name = nullptr;
OPENFILENAMEA seen_dialog;
std::string seen_filter;
std::string seen_name, seen_folder;
BOOL answer(OPENFILENAMEA *dialog, bool) {
  seen_dialog = *dialog;
  seen_name = dialog->lpstrFile ? dialog->lpstrFile : "";
  seen_folder = dialog->lpstrInitialDir ? dialog->lpstrInitialDir : "";
  seen_filter = filter_text(dialog->lpstrFilter, 512);
  if (!typed_name) return FALSE;
  lstrcpynA(dialog->lpstrFile, typed_name, dialog->nMaxFile);
  return TRUE;
}

std::string saved_path;
int32_t saved_type = 0;
int saves = 0;
ErrorBlock *remember_save(const char *path, int32_t type) {
  saved_path = path;
  saved_type = type;
  saves++;
  return nullptr;
}

ErrorBlock *choose_emf(int32_t index, int32_t *type, char *, int32_t) {
  if (index == 0) *type = FILETYPE_EMF;
  return nullptr;
}
ErrorBlock *choose_second(int32_t index, int32_t *type, char *, int32_t) {
  *type = index == 0 ? FILETYPE_BITMAP : FILETYPE_EMF;
  return nullptr;
}

class SaveDialog : public testing::Test {
 protected:
  void SetUp() override {
    file_dialog_set_runner(answer);
    saves = 0;
  }
  void TearDown() override { file_dialog_set_runner(nullptr); }
  ErrorBlock *save(const char *typed, int32_t default_type = FILETYPE_WMF) {
    typed_name = typed;
    char path[MAX_PATH] = "tracing";
    return file_save_dialog(path, sizeof path, default_type, remember_save, nullptr);
  }
};

TEST_F(SaveDialog, WithoutChoicesTheDefaultTypesExtensionIsPut) {
  struct Row {
    const char *typed;
    const char *saved;
  };
  const Row rows[] = {{"tracing", "tracing.wmf"},
                      {"X.WMF", "X.WMF"},
                      {"a.txt", "a.wmf"},
                      {"C:\\d\\b", "C:\\d\\b.wmf"}};
  for (const Row &row : rows) {
    ASSERT_EQ(save(row.typed), nullptr);
    EXPECT_EQ(seen_filter, raw("Windows metafile (*.wmf)\0*.wmf\0\0"));
    EXPECT_EQ(seen_dialog.nFilterIndex, 1u);
    EXPECT_EQ(seen_dialog.Flags, 0x80024u);
    EXPECT_EQ(saved_path, row.saved);
    EXPECT_EQ(saved_type, FILETYPE_WMF);
  }
}

TEST_F(SaveDialog, TheTracersChoiceSavesAnEnhancedMetafile) {
  static const SaveChoice choices[] = {{"Enhanced metafile (*.emf)", choose_emf}};
  int32_t current = 0;
  save_choices_set(1, choices, &current);
  ASSERT_EQ(save("tracing"), nullptr);
  EXPECT_EQ(seen_filter, raw("Enhanced metafile (*.emf)\0*.emf\0\0"));
  EXPECT_EQ(saved_path, "tracing.emf");
  EXPECT_EQ(saved_type, FILETYPE_EMF);
  // The list was for that dialog only.
  ASSERT_EQ(save("again"), nullptr);
  EXPECT_EQ(seen_filter, raw("Windows metafile (*.wmf)\0*.wmf\0\0"));
  EXPECT_EQ(saved_type, FILETYPE_WMF);
}

TEST_F(SaveDialog, AnIndexPastTheChoicesUsesTheFirstChoicesType) {
  static const SaveChoice choices[] = {{"Bitmap", choose_second}, {"Metafile", choose_second}};
  int32_t current = 5;
  save_choices_set(2, choices, &current);
  ASSERT_EQ(save("x"), nullptr);
  EXPECT_EQ(seen_dialog.nFilterIndex, 6u);
  EXPECT_EQ(saved_type, FILETYPE_BITMAP);
  EXPECT_EQ(saved_path, "x.bmp");
}

TEST_F(SaveDialog, CancelIsSuccessAndSavesNothing) {
  EXPECT_EQ(save(nullptr), nullptr);
  EXPECT_EQ(saves, 0);
}

int loads = 0, loads_done = 0;
std::string loaded_path;
int32_t loaded_type = 0;
ErrorBlock *load_error = nullptr;
ErrorBlock *load_handler(const char *path, int32_t type, int32_t, intptr_t) {
  loads++;
  loaded_path = path;
  loaded_type = type;
  return load_error;
}
ErrorBlock *load_done(int32_t) {
  loads_done++;
  return nullptr;
}
ErrorBlock *open_into(const char *path, int32_t type, intptr_t, int32_t) {
  return load_handler(path, type, 0, 0);
}

TEST(FileDialogs, OpenHandsTheChosenFileOnWithItsType) {
  static const int32_t bmp[] = {FILETYPE_BITMAP};
  static const FileGroup group = {"Bitmap files (*.bmp)", 1, bmp};
  file_dialog_set_runner(answer);
  loads = 0;
  typed_name = "C:\\pictures\\Wizard.BMP";
  char path[MAX_PATH] = "C:\\start\\old.bmp";
  EXPECT_EQ(file_open_dialog(path, &group, 1, open_into, 0, nullptr), nullptr);
  EXPECT_STREQ(seen_dialog.lpstrInitialDir, "C:\\start");
  EXPECT_EQ(seen_dialog.Flags, (DWORD)OFN_FILEMUSTEXIST);
  EXPECT_STREQ(path, "C:\\pictures\\Wizard.BMP");
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(loaded_type, FILETYPE_BITMAP);
  // Cancelled: nothing loaded, nothing reported.
  typed_name = nullptr;
  EXPECT_EQ(file_open_dialog(path, &group, 1, open_into, 0, nullptr), nullptr);
  EXPECT_EQ(loads, 1);
  file_dialog_set_runner(nullptr);
}

TEST(LoadFileNow, GoesThroughTheHandlersOfTheType) {
  loads = loads_done = 0;
  int32_t handled = -1;
  EXPECT_EQ(load_file_now("a.xyz", 0x7777, 0, &handled), nullptr);
  EXPECT_EQ(handled, 0);
  ASSERT_EQ(register_load(0x7777, load_handler), nullptr);
  ASSERT_EQ(register_load_done(0x7777, load_done), nullptr);
  EXPECT_EQ(load_file_now("a.xyz", 0x7777, 0, &handled), nullptr);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(loads_done, 1);
  load_error = error_make(77, "refused");
  ErrorBlock *e = load_file_now("b.xyz", 0x7777, 0, &handled);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 77);
  EXPECT_EQ(loads_done, 1);  // no after-load step for a failed load
  load_error = nullptr;
  handler_remove<EV_LOAD>(0, 0x7777, 0, load_handler, nullptr);
  handler_remove<EV_LOAD_DONE>(0, 0x7777, 0, load_done, nullptr);
}

// ---------------------------------------------------------------- loading

TEST(Load, PictureSizeComesFromTheResolution) {
  struct Row {
    int32_t w, h, ppm;
    int32_t units_w, units_h;
  };
  int32_t dpi = units_screen_dpi_x();
  const Row rows[] = {
      {300, 150, 11811, 180, 90},                       // 300 dpi
      {300, 150, 0, 300 * 180 / dpi, 150 * 180 / dpi},  // the screen's
      {10, 10, 94488, 1, 1},                            // 2400 dpi: never 0
  };
  for (const Row &row : rows) {
    std::string path = write_bmp("zarir-size.bmp", row.w, row.h, row.ppm);
    ASSERT_EQ(load_bitmap(path.c_str()), nullptr);
    EXPECT_EQ(app.picture_width, row.units_w) << row.w << " " << row.ppm;
    EXPECT_EQ(app.picture_height, row.units_h);
    EXPECT_EQ(app.zoom_numerator, 1);
  }
}

TEST(Load, ALoadReplacesTheTracingAndAFailedOneLeavesNoBitmap) {
  std::string path = write_bmp("zarir-load.bmp", 40, 30, 0);
  ASSERT_EQ(load_bitmap(path.c_str()), nullptr);
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  ASSERT_NE(app.doc.vector, nullptr);
  ASSERT_EQ(zoom_set(2, 1), nullptr);
  ASSERT_EQ(load_bitmap(path.c_str()), nullptr);
  EXPECT_EQ(app.doc.vector, nullptr);
  EXPECT_EQ(app.zoom_numerator, 1);
  EXPECT_EQ(app.zoom_denominator, 1);
  const int32_t save[] = {0, CMD_SAVE_VECTOR, -1};
  ErrorBlock *e = tracer_menu_select(save, app.main);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_NO_VECTOR);

  ASSERT_EQ(cmd_do_zarir(), nullptr);
  std::string text = temp_path("zarir-not.bmp");
  FILE *f = fopen(text.c_str(), "wb");
  fputs("not a picture", f);
  fclose(f);
  e = load_bitmap(text.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->text, "This file is not a picture Zarir can read (BMP, PNG, JPEG or GIF)");
  EXPECT_EQ(app.doc.bitmap, nullptr);
  EXPECT_NE(app.doc.vector, nullptr);  // the tracing stays
  const int32_t trace[] = {1, CMD_DO_ZARIR, -1};
  e = tracer_menu_select(trace, app.main);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_NO_IMAGE);
  // Commands go by their identifier: a menu added before Zarir moves it.
  const int32_t moved[] = {3, CMD_DO_ZARIR, -1};
  e = tracer_menu_select(moved, app.main);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_NO_IMAGE);
}

// ---------------------------------------------------------------- saving

std::string file_bytes(const std::string &path) {
  std::string bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "(missing)";
  int c;
  while ((c = fgetc(f)) >= 0) bytes += (char)c;
  fclose(f);
  return bytes;
}

void put_file(const std::string &path, const char *text) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fputs(text, f);
  fclose(f);
}

// Save Vector As never destroys a file: not the picture being traced, under
// whatever name the dialog gives it, and nothing but a regular file that
// may be written; a replaced file keeps its attributes.
TEST(Save, NeverOverThePictureNorAnythingButAWritableFile) {
  // A bitmap named like a metafile, so the dialog's name can reach it.
  std::string picture = write_bmp("zarir-picture.emf", 40, 30, 0);
  const std::string bitmap = file_bytes(picture);
  ASSERT_EQ(load_bitmap(picture.c_str()), nullptr);
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  std::string upper = picture;
  for (char &c : upper)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  file_dialog_set_runner(answer);
  typed_name = upper.c_str();
  const int32_t save[] = {0, CMD_SAVE_VECTOR, -1};
  ErrorBlock *e = tracer_menu_select(save, app.main);
  file_dialog_set_runner(nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(strstr(e->text, "that is the picture being traced"), nullptr) << e->text;
  e = save_vector_file(picture.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_NE(strstr(e->text, "that is the picture being traced"), nullptr) << e->text;
  EXPECT_TRUE(file_bytes(picture) == bitmap);

  std::string readonly = temp_path("zarir-readonly.emf");
  std::string hidden = temp_path("zarir-hidden.emf");
  std::string folder = temp_path("zarir-folder.emf");
  SetFileAttributesA(readonly.c_str(), FILE_ATTRIBUTE_NORMAL);
  put_file(readonly, "old");
  SetFileAttributesA(readonly.c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
  put_file(hidden, "old");
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  CreateDirectoryA(folder.c_str(), nullptr);
  struct Row {
    const char *what;
    std::string path;
    const char *refusal;  // part of the error text, or null: saved
  };
  const Row rows[] = {
      {"a read-only file", readonly, "the file is read-only"},
      {"the NUL device", "NUL", "a device, a pipe or a socket"},
      {"a folder", folder, "it is a folder"},
      {"a hidden file", hidden, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    e = save_vector_file(row.path.c_str());
    if (row.refusal) {
      ASSERT_NE(e, nullptr);
      EXPECT_NE(strstr(e->text, row.refusal), nullptr) << e->text;
    } else {
      EXPECT_EQ(e, nullptr) << e->text;
    }
  }
  EXPECT_EQ(file_bytes(readonly), "old");
  EXPECT_EQ(file_bytes(hidden).substr(40, 4), " EMF");
  EXPECT_NE(GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "kept hidden";
  // Nothing was left behind on the way.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(temp_path("~zarir-*.tmp").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << found.cFileName;
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  SetFileAttributesA(readonly.c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(readonly.c_str());
  DeleteFileA(hidden.c_str());
  DeleteFileA(picture.c_str());
  RemoveDirectoryA(folder.c_str());
}

// ---------------------------------------------------------------- tracing

// Pixels of the screen box that are not the pane's background.
int drawn_pixels(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  HDC dc = GetDC(window);
  int count = 0;
  COLORREF background = GetPixel(dc, r.right - 2, r.bottom - 2);
  for (int y = 0; y < r.bottom; y += 3)
    for (int x = 0; x < r.right; x += 3)
      if (GetPixel(dc, x, y) != background) count++;
  ReleaseDC(window, dc);
  return count;
}

int regions_seen = 0, drawn_while_tracing = 0, cancel_at = 0;
int32_t watch_trace(void *) {
  regions_seen++;
  // The pane is drawn at most every 40 ms: make sure a drawing falls due,
  // and look at the pane a while later. The regions are drawn in order as
  // the fitting threads finish them, some way behind the scan, so the pane
  // is looked at every 500 regions.
  if (regions_seen % 500 == 0) {
    if (drawn_while_tracing == 0) drawn_while_tracing = drawn_pixels(app.vector_pane);
    Sleep(60);
  }
  return cancel_at && regions_seen >= cancel_at;
}

int32_t count_paths(const PathList *list) {
  int32_t n = 0;
  for (int32_t i = 0; i < list->word_count;) {
    int32_t op = list->words[i];
    if (op == PL_PATH_FILL) n++;
    if (op == PL_END) break;
    i += pl_entry_words(op);
  }
  return n;
}

class Tracing : public testing::Test {
 protected:
  void SetUp() override {
    // Away from the screen's corner, where a wrong box would still overlap.
    SetWindowPos(app.main, HWND_TOP, 180, 140, 700, 500, SWP_SHOWWINDOW);
    testsupport_pump();
    regions_seen = drawn_while_tracing = cancel_at = 0;
    app_set_cancel_check(watch_trace);
    std::string path = std::string(ZARIR_TESTDATA_DIR) + "/images/wizard-16.bmp";
    for (char &c : path)
      if (c == '/') c = '\\';
    ASSERT_EQ(load_bitmap(("Z:" + path).c_str()), nullptr);
    testsupport_pump();
  }
  void TearDown() override { app_set_cancel_check(nullptr); }
};

TEST_F(Tracing, TheVectorPaneGrowsWhileTheTraceRuns) {
  EXPECT_EQ(drawn_pixels(app.vector_pane), 0);
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  EXPECT_GT(regions_seen, 1000);
  EXPECT_GT(drawn_while_tracing, 50);
  testsupport_pump();
  EXPECT_GT(drawn_pixels(app.vector_pane), drawn_while_tracing);
}

TEST_F(Tracing, CancellingKeepsTheCompleteRegions) {
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  ASSERT_NE(app.doc.vector, nullptr);
  std::vector<int32_t> whole(app.doc.vector->words,
                             app.doc.vector->words + app.doc.vector->word_count);
  regions_seen = 0;
  cancel_at = 500;
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  ASSERT_NE(app.doc.vector, nullptr);
  const PathList *part = app.doc.vector;
  // The paths found before the cancel, exactly as the whole trace has them,
  // then the end.
  EXPECT_EQ(regions_seen, 500);
  EXPECT_GT(count_paths(part), 10);
  ASSERT_LT(part->word_count, (int32_t)whole.size());
  EXPECT_EQ(part->words[part->word_count - 1], PL_END);
  EXPECT_TRUE(std::equal(part->words, part->words + part->word_count - 1, whole.begin()));
  EXPECT_EQ(whole[part->word_count - 1], PL_COLOUR);  // the next region's start
  EXPECT_FALSE(app.tracing);
}

TEST_F(Tracing, EscapeWaitingInTheQueueEndsTheTraceAndOtherKeysStay) {
  app_set_cancel_check(nullptr);  // the program's own look at the queue
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  int32_t whole = count_paths(app.doc.vector);
  // Escape first in the queue: the trace ends early and takes the key.
  PostMessageA(app.main, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  EXPECT_LT(count_paths(app.doc.vector), whole);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  // A key typed ahead of it: the trace runs to the end and both keys wait.
  PostMessageA(app.main, WM_KEYDOWN, 'A', 0);
  PostMessageA(app.main, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  EXPECT_EQ(count_paths(app.doc.vector), whole);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(m.wParam, (WPARAM)'A');
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(m.wParam, (WPARAM)VK_ESCAPE);
}

// ---------------------------------------------------------------- divider

void mouse_to(int x, int y) {
  SetCursorPos(x, y);
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_MOVE;
  SendInput(1, &input, sizeof input);
  testsupport_pump();
}
void button(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
  for (int i = 0; i < 5; i++) {
    Sleep(20);
    testsupport_pump();
  }
}

// The split in screen pixels: between the panes.
int split_x() {
  RECT a, b;
  GetWindowRect(app.bitmap_pane, &a);
  GetWindowRect(app.vector_pane, &b);
  return (a.right + b.left) / 2;
}

TEST(Divider, DraggedToEitherEdgeStopsAtFiveAndNinetyFivePercent) {
  SetWindowPos(app.main, HWND_TOP, 100, 100, 800, 500, SWP_SHOWWINDOW);
  SetForegroundWindow(app.main);
  testsupport_pump();
  RECT client;
  GetClientRect(app.main, &client);
  POINT origin = {0, 0};
  ClientToScreen(app.main, &origin);
  int y = origin.y + client.bottom / 2;
  struct Row {
    int to_x;
    int32_t fraction;
  };
  const Row rows[] = {{origin.x - 50, DIVIDER_MIN}, {origin.x + client.right + 50, DIVIDER_MAX}};
  for (const Row &row : rows) {
    mouse_to(split_x(), y);
    button(MOUSEEVENTF_LEFTDOWN);
    mouse_to(split_x() + 10, y);
    mouse_to((split_x() + row.to_x) / 2, y);
    mouse_to(row.to_x, y);
    button(MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(app.divider, row.fraction);
    int expected = client.right * row.fraction / 65536;
    EXPECT_NEAR(split_x() - origin.x, expected, 3);
  }
  // A new size keeps the fraction.
  SetWindowPos(app.main, nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
  testsupport_pump();
  GetClientRect(app.main, &client);
  ClientToScreen(app.main, &(origin = {0, 0}));
  EXPECT_EQ(app.divider, DIVIDER_MAX);
  EXPECT_NEAR(split_x() - origin.x, client.right * DIVIDER_MAX / 65536, 3);
}

// ---------------------------------------------------------------- drops

// A real WM_DROPFILES as the shell posts it: a DROPFILES block in global
// memory, ANSI names ended by an empty one.
void drop_on(HWND window, const std::string &path) {
  size_t bytes = sizeof(DROPFILES) + path.size() + 2;
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  DROPFILES *drop = (DROPFILES *)GlobalLock(memory);
  drop->pFiles = sizeof(DROPFILES);
  drop->pt.x = 10;
  drop->pt.y = 10;
  drop->fWide = FALSE;
  memcpy((char *)drop + sizeof(DROPFILES), path.c_str(), path.size() + 1);
  GlobalUnlock(memory);
  PostMessageA(window, WM_DROPFILES, (WPARAM)memory, 0);
  testsupport_pump();
}

TEST(Drop, PicturesDroppedOnAnyWindowLoadAndOthersAreDeclined) {
  std::string small = write_bmp("zarir-drop.bmp", 24, 16, 0);
  std::string upper = write_bmp("ZARIR-DROP2.BMP", 32, 8, 0);
  std::string text = temp_path("zarir-drop.txt");
  CopyFileA(small.c_str(), text.c_str(), FALSE);
  std::string png = temp_path("zarir-drop.png"), jpeg = temp_path("zarir-drop.JPEG");
  CopyFileA(decode_fixture("png-rgb8.png").c_str(), png.c_str(), FALSE);
  CopyFileA(decode_fixture("jpeg-baseline.jpg").c_str(), jpeg.c_str(), FALSE);
  struct Row {
    HWND window;
    std::string path;
    int32_t width;  // 0: nothing loaded
  };
  const Row rows[] = {{app.main, small, 24},        {app.bitmap_pane, upper, 32},
                      {app.vector_pane, small, 24}, {app.main, png, 13},
                      {app.bitmap_pane, jpeg, 16},  {app.main, text, 0}};
  for (const Row &row : rows) {
    bitmap_free(&app.doc.bitmap);
    drop_on(row.window, row.path);
    if (row.width) {
      ASSERT_NE(app.doc.bitmap, nullptr) << row.path;
      EXPECT_EQ(app.bitmap_width, row.width);
    } else {
      EXPECT_EQ(app.doc.bitmap, nullptr) << row.path;
    }
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------- windows

std::string field(HWND window, int32_t icon) {
  char text[256] = "";
  gadget_text_read(window, icon, text, sizeof text);
  return text;
}

std::string suite(const char *leaf) {
  std::string path = std::string(ZARIR_TESTDATA_DIR) + "/bmpsuite/g/" + leaf;
  for (char &c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

// A real click in the middle of a control of a window.
void click_control(HWND window, int32_t icon) {
  RECT r;
  GetWindowRect(GetDlgItem(window, icon), &r);
  mouse_to((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  button(MOUSEEVENTF_LEFTDOWN);
  button(MOUSEEVENTF_LEFTUP);
}

TEST(ImageInfo, ShowsTheBitmapAndTheVectorImage) {
  struct Row {
    std::string path;
    const char *size, *memory, *resolution, *colours;
  };
  std::string vga = write_bmp("zarir-vga.bmp", 640, 480, 0);
  const Row rows[] = {
      {vga, "X 640 Y 480", "300K", "X 0 Y 0", "256"},
      {suite("pal1.bmp"), "X 127 Y 64", "1K", "X 72 Y 72", "2"},
      {suite("pal4.bmp"), "X 127 Y 64", "4K", "X 72 Y 72", "16"},
      {suite("pal8.bmp"), "X 127 Y 64", "8K", "X 72 Y 72", "256"},
      {suite("rgb16.bmp"), "X 127 Y 64", "16K", "X 72 Y 72", "32 thousand"},
      {suite("rgb24.bmp"), "X 127 Y 64", "24K", "X 72 Y 72", "16 million"},
      {suite("rgb32.bmp"), "X 127 Y 64", "31.75K", "X 72 Y 72", "16 million"},
  };
  for (const Row &row : rows) {
    ASSERT_EQ(load_bitmap(row.path.c_str()), nullptr) << row.path;
    ASSERT_EQ(image_info_open(app.main), nullptr);
    HWND info = app.image_info;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(field(info, 15), row.size) << row.path;
    // The memory of the picture as read, whatever the trace reads of it.
    const BitmapFrame &shown = app_shown_picture()->image.frame;
    EXPECT_EQ(field(info, 10), std::string(format_size(shown.row_stride * shown.height)));
    EXPECT_EQ(field(info, 11), row.resolution) << row.path;
    EXPECT_EQ(field(info, 12), row.colours) << row.path;
    EXPECT_EQ(field(info, 13), "-");
    // Escape closes it.
    int32_t code = 27;
    WinMessage key = {info, WM_CHAR, 27, 0};
    key_dispatch(&key, 0);
    (void)code;
    testsupport_pump();
    EXPECT_EQ(app.image_info, nullptr);
  }
  EXPECT_EQ(std::string(format_size(640 * 480)), "300K");
  // A vector image of 1000 words is 4000 bytes.
  ASSERT_EQ(load_bitmap(vga.c_str()), nullptr);
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  int32_t words = app.doc.vector->word_count;
  app.doc.vector->word_count = 1000;
  ASSERT_EQ(image_info_open(app.main), nullptr);
  app.doc.vector->word_count = words;
  EXPECT_EQ(field(app.image_info, 13), "3K");
  // Opening it again brings the same window to the front; OK closes it.
  HWND first = app.image_info;
  ASSERT_EQ(image_info_open(app.main), nullptr);
  EXPECT_EQ(app.image_info, first);
  click_control(first, IDOK);
  EXPECT_EQ(app.image_info, nullptr);
}

// A picture of any format opens; one of more colours than the trace takes is
// reduced on load to the colours set, and Image Info tells the picture's own
// format and colours, and the colours traced. The bitmap pane shows the
// picture as read.
TEST(ImageInfo, ShowsThePicturesOwnDepthAndTheColoursTraced) {
  struct Row {
    std::string path;
    int32_t colours;  // the setting
    const char *format, *colours_text, *traced;
    int32_t traced_bits;  // of the bitmap the trace reads
  };
  const Row rows[] = {
      {suite("rgb24.bmp"), 12, "BMP, 24 bits per pixel", "16 million", "12, as asked", 8},
      {suite("rgb24.bmp"), QUANTISE_AUTOMATIC, "BMP, 24 bits per pixel", "16 million",
       "chosen to keep the picture close", 8},
      {suite("pal8.bmp"), 12, "BMP, 8 bits per pixel", "256", "252, the picture's own", 8},
      // Decoders may round a JPEG's samples differently: its colours vary.
      {decode_fixture("jpeg-baseline.jpg"), QUANTISE_AUTOMATIC, "JPEG, 8-bit colour", "16 million",
       "the picture's own", 8},
      {decode_fixture("png-rgb8.png"), 12, "PNG, 8-bit RGB", "16 million", "12, as asked", 8},
      {decode_fixture("png-rgb8.png"), QUANTISE_AUTOMATIC, "PNG, 8-bit RGB", "16 million",
       "143, the picture's own", 8},
      {decode_fixture("ring-rgba8.png"), QUANTISE_AUTOMATIC, "PNG, 8-bit RGB with alpha",
       "16 million, some transparent", "2, the picture's own, and transparent", 8},
      {decode_fixture("png-pal4.png"), 2, "PNG, 4-bit palette", "16", "16, the picture's own", 4},
      {decode_fixture("ring.gif"), 2, "GIF, 2-bit palette", "4, some transparent",
       "4, the picture's own", 8},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.path);
    app.colours_setting = row.colours;
    ASSERT_EQ(load_bitmap(row.path.c_str()), nullptr);
    const BitmapImage *shown = app_shown_picture();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(app.doc.bitmap->image.frame.bits, row.traced_bits);
    EXPECT_EQ(app.as_read != nullptr, shown->image.frame.bits > 8);
    ASSERT_EQ(image_info_open(app.main), nullptr);
    HWND info = app.image_info;
    EXPECT_EQ(field(info, ID_INFO_FORMAT), row.format);
    EXPECT_EQ(field(info, ID_INFO_COLOURS), row.colours_text);
    // The count and how it was chosen; for some rows the end of it alone.
    std::string traced = field(info, ID_INFO_TRACED);
    EXPECT_TRUE(traced.size() >= strlen(row.traced) &&
                traced.compare(traced.size() - strlen(row.traced), std::string::npos, row.traced) ==
                    0)
        << traced;
    click_control(info, IDOK);
    EXPECT_EQ(app.image_info, nullptr);
  }
  app.colours_setting = QUANTISE_AUTOMATIC;
}

// The width of the pane's work area, in units.
int32_t pane_extent_x(HWND pane) {
  const WindowRecord *record = window_record(pane);
  return record ? record->extent_x1 - record->extent_x0 : -1;
}

// After a fit: the picture at the zoom is no larger than either pane's box
// in either direction, and one unit more would not fit one of them.
void expect_whole_picture_fits() {
  int32_t n = app.zoom_numerator, d = app.zoom_denominator;
  int32_t slack = INT32_MAX;
  for (HWND pane : {app.bitmap_pane, app.vector_pane}) {
    int32_t box[4];
    ASSERT_EQ(window_outline(pane, box), nullptr);
    int32_t room_x = box[2] - box[0] - muldiv(app.picture_width, n, d);
    int32_t room_y = box[3] - box[1] - muldiv(app.picture_height, n, d);
    EXPECT_GE(room_x, 0) << "wider than its pane";
    EXPECT_GE(room_y, 0) << "taller than its pane";
    slack = std::min(slack, std::min(room_x, room_y));
  }
  EXPECT_LE(slack, 2) << "not the largest zoom that fits";
}

TEST(Zoom, ButtonsAndTheCustomFieldSetBothPanes) {
  std::string vga = write_bmp("zarir-zoom.bmp", 640, 480, 0);
  ASSERT_EQ(load_bitmap(vga.c_str()), nullptr);
  SetWindowPos(app.main, HWND_TOP, 60, 60, 800, 560, SWP_SHOWWINDOW);
  testsupport_pump();
  ASSERT_EQ(zoom_open(app.main), nullptr);
  HWND zoom = app.zoom;
  ASSERT_NE(zoom, nullptr);
  EXPECT_FALSE(IsWindowEnabled(app.main));
  EXPECT_EQ(field(zoom, ID_ZOOM_CUSTOM), "100%");
  struct Button {
    int32_t icon, n, d;
    const char *shown;
  };
  const Button buttons[] = {{1001, 1, 10, "10%"}, {1002, 1, 5, "20%"},  {1003, 1, 2, "50%"},
                            {1004, 1, 1, "100%"}, {1005, 2, 1, "200%"}, {1006, 4, 1, "400%"}};
  for (const Button &b : buttons) {
    click_control(zoom, b.icon);
    EXPECT_EQ(app.zoom_numerator, b.n);
    EXPECT_EQ(app.zoom_denominator, b.d);
    EXPECT_EQ(field(zoom, ID_ZOOM_CUSTOM), b.shown);
    int32_t wz = muldiv(app.picture_width, b.n, b.d);
    EXPECT_EQ(pane_extent_x(app.vector_pane), wz);
    EXPECT_EQ(pane_extent_x(app.bitmap_pane), wz);
  }
  struct Custom {
    const char *typed;
    int32_t percent;
  };
  const Custom customs[] = {{"5", 10}, {"150%", 150}, {"2000", 1000}, {"abc", 1000}};
  for (const Custom &c : customs) {
    gadget_text_set(zoom, ID_ZOOM_CUSTOM, c.typed);
    click_control(zoom, IDOK);
    EXPECT_EQ(app.zoom_numerator * 100 / app.zoom_denominator, c.percent) << c.typed;
    EXPECT_NE(app.zoom, nullptr);  // OK leaves it open
  }
  // Fit: the whole picture shows in both panes.
  click_control(zoom, ID_ZOOM_FIT);
  expect_whole_picture_fits();
  // Opening it again: the same window.
  ASSERT_EQ(zoom_open(app.main), nullptr);
  EXPECT_EQ(app.zoom, zoom);
  click_control(zoom, IDCANCEL);
  EXPECT_EQ(app.zoom, nullptr);
  EXPECT_TRUE(IsWindowEnabled(app.main));

  // A tall picture fits by height.
  std::string tall = write_bmp("zarir-tall.bmp", 100, 900, 0);
  ASSERT_EQ(load_bitmap(tall.c_str()), nullptr);
  ASSERT_EQ(zoom_fit(), nullptr);
  expect_whole_picture_fits();
}

// A square picture in panes taller than wide, the window of a first start:
// the width decides, and no scroll bar is left.
TEST(Zoom, FitShowsTheWholePictureWithoutScrollBars) {
  app.divider = 32768;
  SetWindowPos(app.main, HWND_TOP, 60, 60, 700, 460, SWP_SHOWWINDOW);
  std::string square = write_bmp("zarir-square.bmp", 2000, 2000, 0, 100);
  ASSERT_EQ(load_bitmap(square.c_str()), nullptr);
  testsupport_pump();
  ASSERT_EQ(zoom_fit(), nullptr);
  testsupport_pump();
  expect_whole_picture_fits();
  for (HWND pane : {app.bitmap_pane, app.vector_pane}) {
    SCROLLBARINFO bar = {};
    bar.cbSize = sizeof bar;
    for (LONG which : {OBJID_HSCROLL, OBJID_VSCROLL}) {
      GetScrollBarInfo(pane, which, &bar);
      EXPECT_TRUE(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE) << "a scroll bar is left";
    }
  }
  ASSERT_EQ(zoom_set(1, 1), nullptr);
}

TEST(Settings, TheErrorIsKeptWithinItsRangeAndCancelChangesNothing) {
  struct Row {
    const char *typed;
    int32_t button;
    double expected;
    bool closes;  // false: the window names the problem and stays open
  };
  const Row rows[] = {
      {"0", IDOK, 0.001, true},    {"25", IDOK, 10.0, true},      {"1.5", IDOK, 1.5, true},
      {"abc", IDOK, 1.5, false},   {"nan", IDOK, 1.5, false},     {"inf", IDOK, 1.5, false},
      {"1e1", IDOK, 1.5, false},   {"0,3", IDOK, 0.3, true},      {" 0.7 ", IDOK, 0.7, true},
      {"1.2.3", IDOK, 0.7, false}, {"0.25", IDCANCEL, 0.7, true}, {"2", IDOK, 2.0, true}};
  app.error_setting = 0.6;
  for (const Row &row : rows) {
    ASSERT_EQ(settings_open(app.main), nullptr);
    HWND settings = app.settings;
    EXPECT_FALSE(IsWindowEnabled(app.main));
    EXPECT_EQ(field(settings, ID_SETTINGS_PROBLEM), "");
    gadget_text_set(settings, ID_SETTINGS_ERROR, row.typed);
    click_control(settings, row.button);
    EXPECT_NEAR(app.error_setting, row.expected, 1e-6) << row.typed;
    if (row.closes) {
      EXPECT_EQ(app.settings, nullptr) << row.typed;
    } else {
      ASSERT_EQ(app.settings, settings) << row.typed;
      EXPECT_EQ(field(settings, ID_SETTINGS_PROBLEM),
                "The error must be a number from 0.001 to 10, such as 0.6.")
          << row.typed;
      // The field has the keyboard, its text selected for typing again.
      EXPECT_EQ(GetFocus(), GetDlgItem(settings, ID_SETTINGS_ERROR));
      DWORD start = 1, end = 0;
      SendMessageA(GetFocus(), EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, (DWORD)strlen(row.typed));
      click_control(settings, IDCANCEL);
      EXPECT_EQ(app.settings, nullptr);
    }
    EXPECT_TRUE(IsWindowEnabled(app.main));
  }
  ASSERT_EQ(settings_open(app.main), nullptr);
  EXPECT_EQ(field(app.settings, ID_SETTINGS_ERROR), "2.00");
  WinMessage escape = {app.settings, WM_CHAR, 27, 0};
  key_dispatch(&escape, 0);
  testsupport_pump();
  EXPECT_EQ(app.settings, nullptr);

  // The next trace uses the setting, as the engine does with it.
  std::string path = write_bmp("zarir-setting.bmp", 60, 50, 0);
  ASSERT_EQ(load_bitmap(path.c_str()), nullptr);
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  std::vector<int32_t> in_window(app.doc.vector->words,
                                 app.doc.vector->words + app.doc.vector->word_count);
  TraceSettings two = {2.0, nullptr};
  ASSERT_EQ(trace_bitmap(&app.doc, &two, nullptr), nullptr);
  std::vector<int32_t> engine(app.doc.vector->words,
                              app.doc.vector->words + app.doc.vector->word_count);
  EXPECT_EQ(in_window, engine);
  app.error_setting = TRACE_ERROR_DEFAULT;
}

}  // namespace

namespace {

TEST(Zoom, AtFourHundredPercentBothPanesShowEachPixelAsABlock) {
  app.divider = 32768;  // panes of half the width each
  SetWindowPos(app.main, HWND_TOP, 60, 60, 900, 600, SWP_SHOWWINDOW);
  // 40 x 32 pixels are whole units at 96 dpi (75 x 60), so each pixel is
  // exactly 4 x 4 at 400 %; cells of 8 x 8 pixels are traced as squares
  // whose corners the curves may round by a fraction of a pixel.
  std::string path = write_bmp("zarir-400.bmp", 40, 32, 0, 8);
  ASSERT_EQ(load_bitmap(path.c_str()), nullptr);
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  ASSERT_EQ(zoom_set(4, 1), nullptr);
  for (HWND pane : {app.bitmap_pane, app.vector_pane}) {
    ASSERT_EQ(set_scroll_x(pane, 0), nullptr);
    ASSERT_EQ(set_scroll_y(pane, 0), nullptr);
  }
  testsupport_pump();
  // The picture's pixel (x, y) from the top: stripes of index (x/4 + y/4) % 4
  // in white, blue, green and red.
  const uint32_t colours[] = {0xFFFFFF, 0x0000FF, 0x00C000, 0xFF0000};
  int32_t scale = units_to_px_x(muldiv(app.picture_width, 4, 1)) / 40;
  ASSERT_EQ(scale, 4);
  // The bitmap pane shows every pixel as a 4 x 4 block. Screen pixel (x, y)
  // is bitmap column x / 4 and row y / 4 from the top, which is row
  // 31 - y / 4 of the file's cells.
  auto expected = [&](int x, int y) {
    int fx = x / 4, fy = 31 - y / 4;
    return colours[(fx / 8 + fy / 8) % 4];
  };
  int w, h;
  std::vector<uint32_t> pixels = testsupport_window_pixels(app.bitmap_pane, &w, &h);
  ASSERT_GE(w, 160);
  ASSERT_GE(h, 128);
  int wrong = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 160; x++)
      if (pixels[y * w + x] != expected(x, y)) wrong++;
  EXPECT_EQ(wrong, 0);
  // The vector pane draws the tracing over the same 160 x 128 pixels, to
  // within one bitmap pixel (4 screen pixels): the curves fit the cells
  // with an average error, and round their corners.
  pixels = testsupport_window_pixels(app.vector_pane, &w, &h);
  uint32_t background = pixels[(h - 1) * w + w - 1];
  int right = -1, bottom = -1, left = w, top = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (pixels[y * w + x] != background && pixels[y * w + x] != 0xFFFFFF) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_NEAR(left, 0, 4);
  EXPECT_NEAR(top, 0, 4);
  EXPECT_NEAR(right, 159, 4);
  EXPECT_NEAR(bottom, 127, 4);
  ASSERT_EQ(zoom_set(1, 1), nullptr);
}

// ---------------------------------------------------------------- saving

std::string window_title(HWND window) {
  char text[512] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

class SaveVectorAs : public testing::Test {
 protected:
  void SetUp() override {
    file_dialog_set_runner(answer);
    picture = write_bmp("zarir-named.bmp", 48, 40, 0);
    ASSERT_EQ(load_bitmap(picture.c_str()), nullptr);
    ASSERT_EQ(cmd_do_zarir(), nullptr);
    app.save_choice = 0;
  }
  void TearDown() override {
    file_dialog_set_runner(nullptr);
    typed_name = nullptr;
  }
  std::string picture;
};

TEST_F(SaveVectorAs, ProposesThePicturesOwnNameWithTheTypesExtension) {
  typed_name = nullptr;  // cancelled
  ASSERT_EQ(cmd_save_vector(app.main), nullptr);
  EXPECT_EQ(seen_name, "zarir-named.emf");
  EXPECT_EQ(seen_folder + "\\zarir-named.bmp", picture);
  EXPECT_EQ(seen_filter, raw("Enhanced metafile (*.emf)\0*.emf\0SVG document (*.svg)\0*.svg\0\0"));
  EXPECT_TRUE(app.unsaved);
  // The type last chosen is offered again, with its extension.
  app.save_choice = 1;
  ASSERT_EQ(cmd_save_vector(app.main), nullptr);
  EXPECT_EQ(seen_name, "zarir-named.svg");
  EXPECT_EQ(seen_dialog.nFilterIndex, 2u);
}

// The extension typed picks the type, whatever the list shows; the files
// are what zarir-trace writes for the same settings.
TEST_F(SaveVectorAs, ATypedExtensionPicksTheTypeAndTheBytesAreTheEngines) {
  std::string svg = temp_path("zarir-typed.svg"), emf = temp_path("zarir-typed.emf");
  remove(svg.c_str());
  remove(emf.c_str());
  typed_name = svg.c_str();
  ASSERT_EQ(cmd_save_vector(app.main), nullptr);
  EXPECT_EQ(app.save_choice, 1);
  EXPECT_FALSE(app.unsaved);
  std::string direct = temp_path("zarir-direct.svg");
  ASSERT_EQ(save_vector_svg(direct.c_str(), app.doc.vector, 48, 40, 0, SVG_DECIMALS_DEFAULT),
            nullptr);
  std::string saved = file_bytes(svg);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(saved, file_bytes(direct));

  // A bare name gets the chosen type's extension: SVG is chosen now.
  std::string bare = temp_path("zarir-bare");
  typed_name = bare.c_str();
  ASSERT_EQ(cmd_save_vector(app.main), nullptr);
  EXPECT_FALSE(file_bytes(bare + ".svg").empty());
  // ".emf" typed goes back to the metafile.
  typed_name = emf.c_str();
  ASSERT_EQ(cmd_save_vector(app.main), nullptr);
  EXPECT_EQ(app.save_choice, 0);
  std::string metafile = file_bytes(emf);
  ASSERT_GT(metafile.size(), 108u);
  EXPECT_EQ(memcmp(metafile.data() + 40, " EMF", 4), 0);
  for (const std::string &f : {svg, emf, direct, bare + ".svg"}) remove(f.c_str());
}

// ---------------------------------------------------------------- the title

TEST(Title, NamesThePictureAndWhatTheTraceDid) {
  ASSERT_NE(app.main, nullptr);
  std::string path = write_bmp("zarir-title.bmp", 64, 48, 0);
  ASSERT_EQ(load_bitmap(path.c_str()), nullptr);
  EXPECT_EQ(window_title(app.main), "zarir-title.bmp - Zarir");
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  std::string title = window_title(app.main);
  int32_t paths = count_paths(app.doc.vector);
  std::string done = "zarir-title.bmp - done: " + std::to_string(paths) + " paths in ";
  EXPECT_EQ(title.compare(0, done.size(), done), 0) << title;
  EXPECT_EQ(title.substr(title.size() - 10), " s - Zarir") << title;
  // Stopped by Escape.
  cancel_at = 3;
  regions_seen = 0;
  app_set_cancel_check(watch_trace);
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  app_set_cancel_check(nullptr);
  cancel_at = 0;
  title = window_title(app.main);
  EXPECT_NE(title.find("zarir-title.bmp - stopped by Escape after "), std::string::npos) << title;
  // A failed load leaves no picture: the program's name alone.
  EXPECT_NE(load_bitmap(temp_path("zarir-no-such.bmp").c_str()), nullptr);
  EXPECT_EQ(window_title(app.main), "Zarir");
}

// ---------------------------------------------------------------- tracing

// Every processor fits, the window draws region by region: the path list is
// the one-thread list word for word, also for the exact trace and the
// speckle filter, which leaves the picture shown as it was.
TEST(Trace, AllProcessorsGiveTheOneThreadListAndSettingsApply) {
  std::string path = std::string(ZARIR_TESTDATA_DIR) + "/images/wizard-16.bmp";
  for (char &c : path)
    if (c == '/') c = '\\';
  path = "Z:" + path;
  ASSERT_EQ(load_bitmap(path.c_str()), nullptr);
  const BitmapFrame &frame = app.doc.bitmap->image.frame;
  std::vector<uint8_t> shown(frame.pixels, frame.pixels + frame.row_stride * frame.height);
  struct Row {
    bool exact;
    int32_t speckle;
  };
  for (const Row &row : {Row{false, 0}, Row{true, 0}, Row{false, 5}}) {
    SCOPED_TRACE(std::string(row.exact ? "exact" : "default") + " speckle " +
                 std::to_string(row.speckle));
    app.exact_setting = row.exact;
    app.speckle_setting = row.speckle;
    ASSERT_EQ(cmd_do_zarir(), nullptr);
    EXPECT_EQ(app.vector_exact, row.exact);
    std::vector<int32_t> window(app.doc.vector->words,
                                app.doc.vector->words + app.doc.vector->word_count);
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), frame.pixels)) << "the picture changed";
    // The engine alone on one thread, on a merged copy of the picture.
    TracerDocument doc = {};
    ASSERT_EQ(bitmap_new(&doc.bitmap), nullptr);
    ASSERT_EQ(bmp_read(path.c_str(), &doc.bitmap), nullptr);
    ASSERT_EQ(speckle_merge(&doc.bitmap->image.frame, row.speckle), nullptr);
    trace_bitmap_loaded(&doc);
    TraceSettings one = {app.error_setting, nullptr};
    one.threads = 1;
    // The engine's one path list: the window's copy above is what counts.
    ASSERT_EQ(row.exact ? exact_trace(&doc, &one, nullptr) : trace_bitmap(&doc, &one, nullptr),
              nullptr);
    std::vector<int32_t> engine(doc.vector->words, doc.vector->words + doc.vector->word_count);
    EXPECT_EQ(window, engine);
    pl_discard(&doc.vector);
    bitmap_free(&doc.bitmap);
    app.doc.vector = nullptr;
  }
  app.exact_setting = false;
  app.speckle_setting = PICTURE_SPECKLE_AUTOMATIC;
}

// A true-colour picture in the window is traced from the pixels zarir-trace
// traces: read and reduced by picture_load, its specks merged by the same
// default, word for word the same path list; a new colour count in Settings
// reduces it again, and the picture shown stays as read.
TEST(Trace, ATrueColourPictureTracesAsZarirTraceReadsIt) {
  std::string path = suite("rgb24.bmp");
  struct Row {
    int32_t colours, speckle;
    const char *typed_colours, *typed_speckle;
  };
  const Row rows[] = {
      {QUANTISE_AUTOMATIC, PICTURE_SPECKLE_AUTOMATIC, "automatic", "automatic"},
      {6, PICTURE_SPECKLE_AUTOMATIC, "6", ""},
      {6, 0, "6", "0"},
      {40, 3, " 40 ", "3"},
  };
  ASSERT_EQ(load_bitmap(path.c_str()), nullptr);
  const BitmapImage *shown = app_shown_picture();
  const BitmapFrame &frame = shown->image.frame;
  std::vector<uint8_t> pixels(frame.pixels, frame.pixels + frame.row_stride * frame.height);
  for (const Row &row : rows) {
    SCOPED_TRACE(std::to_string(row.colours) + " colours, speckle " + std::to_string(row.speckle));
    // Through the Settings window, as a user sets them.
    ASSERT_EQ(settings_open(app.main), nullptr);
    gadget_text_set(app.settings, ID_SETTINGS_COLOURS, row.typed_colours);
    gadget_text_set(app.settings, ID_SETTINGS_SPECKLE, row.typed_speckle);
    click_control(app.settings, IDOK);
    ASSERT_EQ(app.settings, nullptr) << "Settings stayed open";
    EXPECT_EQ(app.colours_setting, row.colours);
    EXPECT_EQ(app.speckle_setting, row.speckle);
    EXPECT_EQ(app.facts.colours_asked, row.colours) << "not reduced again";
    ASSERT_EQ(cmd_do_zarir(), nullptr);
    std::vector<int32_t> window(app.doc.vector->words,
                                app.doc.vector->words + app.doc.vector->word_count);
    EXPECT_EQ(app_shown_picture(), shown);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), frame.pixels)) << "the picture changed";
    // zarir-trace's way, on one thread.
    TracerDocument doc = {};
    BitmapImage *as_read = nullptr, *traced = nullptr;
    PictureFacts facts;
    ASSERT_EQ(picture_load(path.c_str(), PICTURE_AS_GIVEN, row.colours, &as_read, &traced, &facts),
              nullptr);
    ASSERT_NE(traced, nullptr);
    bitmap_free(&as_read);
    doc.bitmap = traced;
    ASSERT_EQ(picture_merge_specks(&doc.bitmap->image.frame, row.speckle, facts.reduced), nullptr);
    trace_bitmap_loaded(&doc);
    TraceSettings one = {app.error_setting, nullptr};
    one.threads = 1;
    ASSERT_EQ(trace_bitmap(&doc, &one, nullptr), nullptr);
    std::vector<int32_t> engine(doc.vector->words, doc.vector->words + doc.vector->word_count);
    EXPECT_EQ(window, engine);
    pl_discard(&doc.vector);
    bitmap_free(&doc.bitmap);
  }
  app.colours_setting = QUANTISE_AUTOMATIC;
  app.speckle_setting = PICTURE_SPECKLE_AUTOMATIC;
}

// A key through the system's input queue, with Alt held when asked.
void real_key(WORD key, bool alt = false) {
  INPUT inputs[4] = {};
  int n = 0;
  auto add = [&](WORD vk, DWORD flags) {
    inputs[n].type = INPUT_KEYBOARD;
    inputs[n].ki.wVk = vk;
    inputs[n].ki.dwFlags = flags;
    n++;
  };
  if (alt) add(VK_MENU, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (alt) add(VK_MENU, KEYEVENTF_KEYUP);
  SendInput(n, inputs, sizeof inputs[0]);
  // Through the poll loop's own dispatch, which offers keys to the dialog
  // manager.
  for (int i = 0; i < 5; i++) {
    Sleep(20);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
      task_dispatch(&m, m.hwnd ? task_toolkit_window(m.hwnd) : nullptr);
  }
}

// The fields are reached from the keyboard: Tab goes to the next one, the
// Alt+letter of a label to its field. Both ask the dialog manager for the
// control to go to, which the window procedure once never passed on: the
// focus stayed in the first field and Alt+C typed into the error.
TEST(Settings, TabAndTheLabelsLettersReachEachField) {
  ASSERT_EQ(settings_open(app.main), nullptr);
  HWND settings = app.settings;
  SetForegroundWindow(settings);
  testsupport_pump();
  ASSERT_EQ(GetFocus(), GetDlgItem(settings, ID_SETTINGS_ERROR));
  struct Row {
    WORD key;
    bool alt;
    int32_t field;
  };
  const Row rows[] = {{VK_TAB, false, ID_SETTINGS_SPECKLE},
                      {VK_TAB, false, ID_SETTINGS_COLOURS},
                      {'E', true, ID_SETTINGS_ERROR},
                      {'C', true, ID_SETTINGS_COLOURS},
                      {'M', true, ID_SETTINGS_SPECKLE}};
  for (const Row &row : rows) {
    real_key(row.key, row.alt);
    EXPECT_EQ(GetFocus(), GetDlgItem(settings, row.field))
        << (row.alt ? "Alt+" : "")
        << (row.key == VK_TAB ? std::string("Tab") : std::string(1, (char)row.key));
  }
  click_control(settings, IDCANCEL);
  EXPECT_EQ(app.settings, nullptr);
}

TEST(Settings, ExactAndSpeckleAreSetInTheWindow) {
  ASSERT_EQ(settings_open(app.main), nullptr);
  HWND settings = app.settings;
  EXPECT_EQ(field(settings, ID_SETTINGS_SPECKLE), "automatic");
  EXPECT_EQ(field(settings, ID_SETTINGS_COLOURS), "automatic");
  EXPECT_EQ(IsDlgButtonChecked(settings, ID_SETTINGS_EXACT), (UINT)BST_UNCHECKED);
  click_control(settings, ID_SETTINGS_EXACT);
  gadget_text_set(settings, ID_SETTINGS_SPECKLE, "2.5");
  click_control(settings, IDOK);
  ASSERT_EQ(app.settings, settings);
  EXPECT_EQ(field(settings, ID_SETTINGS_PROBLEM),
            "The speck size must be a whole number of pixels, such as 0 or 5, or automatic.");
  EXPECT_FALSE(app.exact_setting);
  // The colours: 2 to 256, or automatic.
  gadget_text_set(settings, ID_SETTINGS_SPECKLE, "7");
  for (const char *bad : {"1", "257", "many", "12.5"}) {
    gadget_text_set(settings, ID_SETTINGS_COLOURS, bad);
    click_control(settings, IDOK);
    ASSERT_EQ(app.settings, settings) << bad;
    EXPECT_EQ(field(settings, ID_SETTINGS_PROBLEM),
              "The colours must be a whole number from 2 to 256, or automatic.")
        << bad;
  }
  EXPECT_FALSE(app.exact_setting);
  EXPECT_EQ(app.colours_setting, QUANTISE_AUTOMATIC);
  gadget_text_set(settings, ID_SETTINGS_COLOURS, "256");
  gadget_text_set(settings, ID_SETTINGS_SPECKLE, "7");
  click_control(settings, IDOK);
  EXPECT_EQ(app.settings, nullptr);
  EXPECT_TRUE(app.exact_setting);
  EXPECT_EQ(app.speckle_setting, 7);
  ASSERT_EQ(settings_open(app.main), nullptr);
  EXPECT_EQ(field(app.settings, ID_SETTINGS_SPECKLE), "7");
  EXPECT_EQ(field(app.settings, ID_SETTINGS_COLOURS), "256");
  EXPECT_EQ(app.colours_setting, 256);
  EXPECT_EQ(IsDlgButtonChecked(app.settings, ID_SETTINGS_EXACT), (UINT)BST_CHECKED);
  click_control(app.settings, IDCANCEL);
  app.exact_setting = false;
  app.speckle_setting = PICTURE_SPECKLE_AUTOMATIC;
  app.colours_setting = QUANTISE_AUTOMATIC;
}

// ---------------------------------------------------------------- keys

// A key as the poll loop offers it to the handlers, with the modifiers held
// as the keyboard state says.
void press(HWND window, int32_t key, bool ctrl = false) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = ctrl ? 0x80 : 0;
  SetKeyboardState(keys);
  WinMessage down = {window, WM_KEYDOWN, (WPARAM)key, 0};
  key_dispatch(&down, 0);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
}

int32_t scroll_y(HWND pane) {
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  GetScrollInfo(pane, SB_VERT, &info);
  return info.nPos;
}

TEST(Keys, CommandsAndScrollingFromTheKeyboard) {
  SetWindowPos(app.main, HWND_TOP, 60, 60, 600, 400, SWP_SHOWWINDOW);
  std::string path = write_bmp("zarir-keys.bmp", 300, 900, 0);
  ASSERT_EQ(load_bitmap(path.c_str()), nullptr);
  testsupport_pump();
  // Page Down, Down, Up and Home scroll the pane with the focus.
  SetFocus(app.bitmap_pane);
  int32_t top = scroll_y(app.bitmap_pane);
  press(app.bitmap_pane, VK_NEXT);
  int32_t page = scroll_y(app.bitmap_pane) - top;
  EXPECT_GT(page, 0);
  press(app.bitmap_pane, VK_DOWN);
  int32_t line = scroll_y(app.bitmap_pane) - top - page;
  EXPECT_GT(line, 0);
  EXPECT_LT(line, page);
  press(app.bitmap_pane, VK_UP);
  // Positions go through whole screen pixels: back to within a unit or two.
  EXPECT_NEAR(scroll_y(app.bitmap_pane), top + page, 2);
  EXPECT_EQ(scroll_y(app.vector_pane), top);  // the other pane stays
  press(app.bitmap_pane, VK_HOME);
  EXPECT_EQ(scroll_y(app.bitmap_pane), top);
  // Ctrl+T traces, Ctrl+S saves, Ctrl+O opens, from either window.
  EXPECT_EQ(app.doc.vector, nullptr);
  press(app.main, 'T', true);
  EXPECT_NE(app.doc.vector, nullptr);
  file_dialog_set_runner(answer);
  typed_name = nullptr;
  seen_name.clear();
  press(app.vector_pane, 'S', true);
  EXPECT_EQ(seen_name, "zarir-keys.emf");
  seen_filter.clear();
  app.unsaved = false;
  press(app.main, 'O', true);
  // Every picture zarir-trace reads, then each type on its own.
  EXPECT_EQ(seen_filter, raw("Pictures (*.bmp;*.png;*.jpg;*.jpeg;*.gif)\0"
                             "*.bmp;*.png;*.jpg;*.jpeg;*.gif;\0"
                             "Bitmap files (*.bmp)\0*.bmp;\0"
                             "PNG pictures (*.png)\0*.png;\0"
                             "JPEG pictures (*.jpg;*.jpeg)\0*.jpg;*.jpeg;\0"
                             "GIF pictures (*.gif)\0*.gif;\0\0"));
  file_dialog_set_runner(nullptr);
  // The menus name the keys.
  char text[64] = "";
  GetMenuStringA(GetMenu(app.main), CMD_DO_ZARIR, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Do &Zarir\tCtrl+T");
}

// Every item of the bar and of each menu has its own mnemonic (two alike only
// move the highlight: Zoom once took Do Zarir's Z), and every key the
// program takes is shown once, beside its command.
TEST(Keys, EachMenuHasDistinctMnemonicsAndShowsEachKeyOnce) {
  struct Shown {
    const char *key;
    int32_t command;
  };
  const Shown keys[] = {{"Ctrl+O", CMD_OPEN_BITMAP},
                        {"Ctrl+S", CMD_SAVE_VECTOR},
                        {"Ctrl+T", CMD_DO_ZARIR},
                        {"F1", CMD_HELP}};
  std::vector<std::string> shown;
  HMENU bar = GetMenu(app.main);
  ASSERT_NE(bar, nullptr);
  auto mnemonic = [](const std::string &text) {
    size_t at = text.find('&');
    return at == std::string::npos || at + 1 >= text.size() ? 0 : toupper((uint8_t)text[at + 1]);
  };
  std::string bar_letters;
  for (int i = 0; i < GetMenuItemCount(bar); i++) {
    char text[128] = "";
    GetMenuStringA(bar, i, text, sizeof text, MF_BYPOSITION);
    int letter = mnemonic(text);
    EXPECT_NE(letter, 0) << text;
    EXPECT_EQ(bar_letters.find((char)letter), std::string::npos) << text;
    bar_letters += (char)letter;
    HMENU popup = GetSubMenu(bar, i);
    ASSERT_NE(popup, nullptr) << text;
    std::string letters;
    for (int j = 0; j < GetMenuItemCount(popup); j++) {
      if (GetMenuState(popup, j, MF_BYPOSITION) & MF_SEPARATOR) continue;
      char item[128] = "";
      GetMenuStringA(popup, j, item, sizeof item, MF_BYPOSITION);
      std::string label = item;
      int item_letter = mnemonic(label.substr(0, label.find('\t')));
      EXPECT_NE(item_letter, 0) << item;
      EXPECT_EQ(letters.find((char)item_letter), std::string::npos) << item << " in " << text;
      letters += (char)item_letter;
      size_t tab = label.find('\t');
      if (tab == std::string::npos) continue;
      std::string key = label.substr(tab + 1);
      shown.push_back(key);
      int32_t id = (int32_t)GetMenuItemID(popup, j);
      bool known = false;
      for (const Shown &k : keys) known = known || (key == k.key && id == k.command);
      EXPECT_TRUE(known) << item;
    }
  }
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> expected;
  for (const Shown &k : keys) expected.push_back(k.key);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);

  // The Zoom and Settings windows' controls, each letter once.
  struct Window {
    ErrorBlock *(*open)(HWND);
    HWND *slot;
  };
  for (const Window &w : {Window{zoom_open, &app.zoom}, Window{settings_open, &app.settings}}) {
    ASSERT_EQ(w.open(app.main), nullptr);
    std::string letters;
    for (HWND child = GetWindow(*w.slot, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char text[128] = "";
      GetWindowTextA(child, text, sizeof text);
      int letter = mnemonic(text);
      if (!letter) continue;
      EXPECT_EQ(letters.find((char)letter), std::string::npos) << text;
      letters += (char)letter;
    }
    EXPECT_GE(letters.size(), 2u);
    SendMessageA(*w.slot, WM_CLOSE, 0, 0);
    testsupport_pump();
    EXPECT_EQ(*w.slot, nullptr);
  }
}

// ---------------------------------------------------------------- unsaved work

int questions = 0, answer_given = IDCANCEL;
std::string question_seen;
int answer_question(HWND, const char *text) {
  questions++;
  question_seen = text;
  return answer_given;
}

TEST(Unsaved, OpeningAnotherPictureAsksFirst) {
  app_set_question(answer_question);
  file_dialog_set_runner(answer);
  std::string first = write_bmp("zarir-first.bmp", 40, 30, 0);
  std::string second = write_bmp("zarir-second.bmp", 30, 20, 0);
  ASSERT_EQ(load_bitmap(first.c_str()), nullptr);
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  // Cancel: nothing opens.
  questions = 0;
  answer_given = IDCANCEL;
  typed_name = second.c_str();
  ASSERT_EQ(cmd_open_bitmap(app.main), nullptr);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(question_seen, "Save the tracing of zarir-first.bmp first?");
  EXPECT_EQ(app.bitmap_width, 40);
  // Yes, and the save is cancelled: nothing opens either.
  answer_given = IDYES;
  typed_name = nullptr;
  ASSERT_EQ(cmd_open_bitmap(app.main), nullptr);
  EXPECT_EQ(app.bitmap_width, 40);
  EXPECT_TRUE(app.unsaved);
  // Yes and a name: saved, then the other picture opens.
  std::string saved = temp_path("zarir-first-saved.emf");
  remove(saved.c_str());
  // The runner answers both dialogs with the same name: the save first.
  typed_name = saved.c_str();
  answer_given = IDYES;
  questions = 0;
  bool go_on = false;
  ErrorBlock *e = app_confirm_discard(app.main, &go_on);
  EXPECT_EQ(e, nullptr);
  EXPECT_TRUE(go_on);
  EXPECT_EQ(questions, 1);
  EXPECT_FALSE(file_bytes(saved).empty());
  EXPECT_FALSE(app.unsaved);
  // Saved: no question, the next picture opens.
  typed_name = second.c_str();
  ASSERT_EQ(cmd_open_bitmap(app.main), nullptr);
  EXPECT_EQ(app.bitmap_width, 30);
  // No: the tracing is dropped.
  ASSERT_EQ(cmd_do_zarir(), nullptr);
  answer_given = IDNO;
  questions = 0;
  typed_name = first.c_str();
  ASSERT_EQ(cmd_open_bitmap(app.main), nullptr);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(app.bitmap_width, 40);
  file_dialog_set_runner(nullptr);
  app_set_question(answer_no);
  remove(saved.c_str());
}

// ---------------------------------------------------------------- help

std::string help_opened;
HWND help_answer = nullptr;
HWND WINAPI fake_html_help(HWND, LPCSTR file, UINT, DWORD_PTR) {
  help_opened = file ? file : "";
  return help_answer;
}

// The guide is looked for where the setup program put it, then beside the
// program (this one's build folder holds it); a viewer that opens nothing
// is said so in a box.
TEST(Help, TheGuideBesideTheProgramOpensAndAFailureIsSaid) {
  help_replace_html_help(fake_html_help);
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, sizeof program);
  std::string beside(program);
  beside = beside.substr(0, beside.rfind('\\') + 1) + "Zarir.chm";
  FILE *f = fopen(beside.c_str(), "rb");
  bool made = !f;
  if (f) fclose(f);
  if (made) {
    f = fopen(beside.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("ITSF", f);
    fclose(f);
  }
  help_answer = app.main;  // any window: the viewer opened
  ErrorBlock *e = cmd_help(app.main);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(help_opened, beside + ">");
  help_answer = nullptr;
  e = cmd_help(app.main);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->text),
            "The help viewer could not open the user's guide " + beside + ".");
  if (made) remove(beside.c_str());
  help_replace_html_help(nullptr);
}

}  // namespace
