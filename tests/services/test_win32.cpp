// The Windows backend against the real thing: registry keys made and removed
// here, a shortcut made through the shell-link object, the program's own
// messages resource, and window and GDI calls that fail.
#include <windows.h>
// The headers below need windows.h first.

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <string>

#include "services/messages.h"
#include "services/reg.h"
#include "services/stream.h"
#include "services/sys_win32.h"
#include "tests/support/support.h"

namespace {

// Shortcut targets may come back in another letter case.
std::string lower(std::string text) {
  // The cast through unsigned char keeps bytes above 0x7F from reaching tolower as negative
  // values.
  for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// A key of its own under HKEY_CURRENT_USER\Software, removed at the end.
class Registry : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and tick count keep repeated or parallel runs from sharing a key.
    key_path_ = "Software\\ZarirTest" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount());
    ASSERT_EQ(sys_reg_create_key(SYS_HKEY_CURRENT_USER, key_path_.c_str(), &key_), nullptr);
  }
  void TearDown() override {
    // Our handle is closed first, then the key itself is deleted so no test leaves it behind.
    if (key_) sys_reg_close_key(key_);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, key_path_.c_str()), ERROR_SUCCESS);
  }
  void set(const char *name, const std::string &value) {
    // The size passed counts the terminating NUL, value.size() + 1 bytes.
    ASSERT_EQ(sys_reg_set_value(key_, name, SYS_REG_SZ, value.c_str(),
                                static_cast<uint32_t>(value.size() + 1)),
              nullptr);
  }
  std::string reference(const char *root, const char *name) {
    // Builds the "<root\key\name>" form that fs_expand_path replaces with the value's text.
    return std::string("<") + root + "\\" + key_path_ + "\\" + name + ">";
  }
  std::string expand(const std::string &source) {
    char out[PATH_BYTES];
    // Even references that stay unresolved expand without an error; they are left as written.
    EXPECT_EQ(fs_expand_path(source.c_str(), out, sizeof out), nullptr);
    return out;
  }
  std::string key_path_;
  SysKey key_ = nullptr;
};

// Traces: the root name matches in any case, but "HKCU1" is no root and stays. A missing value or
// one longer than the room stays as written. The DWORD is read as its bytes, giving "A". Quotes
// around a reference go, and "<<" becomes a plain "<".
TEST_F(Registry, ValuesExpandInPaths) {
  set("Path", "C:\\Program Files\\Zarir");
  set("Long", std::string(300, 'L'));
  uint32_t dword = 0x41;  // "A" and NULs: the type is not looked at
  ASSERT_EQ(sys_reg_set_value(key_, "Number", SYS_REG_DWORD, &dword, 4), nullptr);
  const std::string help = reference("HKEY_CURRENT_USER", "Path") + "\\Zarir.chm>";
  const struct {
    std::string source, expected;
  } cases[] = {
      // The help path's final ">" stays: it closes nothing.
      {help, "C:\\Program Files\\Zarir\\Zarir.chm>"},
      {reference("hkcu", "Path"), "C:\\Program Files\\Zarir"},
      {reference("HKCU1", "Path"), reference("HKCU1", "Path")},
      {reference("HKCU", "Missing") + "\\x", reference("HKCU", "Missing") + "\\x"},
      {reference("HKCU", "Long"), reference("HKCU", "Long")},  // longer than the room
      {reference("HKCU", "Number") + "!", "A!"},
      {"\"" + reference("HKCU", "Path") + "\"", "C:\\Program Files\\Zarir"},
      {"<<HKCU\\x>", "<HKCU\\x>"},
  };
  for (const auto &c : cases) EXPECT_EQ(expand(c.source), c.expected) << c.source;

  // Room for the value but not its last byte: nothing, and the registry's error.
  std::string path = "HKCU\\" + key_path_ + "\\Path";
  char buffer[32];
  uint32_t size = 23;  // the value takes 23 bytes with its NUL
  ASSERT_EQ(reg_read_path(path.c_str(), buffer, &size), nullptr);
  EXPECT_EQ(size, 23u);
  EXPECT_STREQ(buffer, "C:\\Program Files\\Zarir");
  // One byte short of the 22 characters plus NUL.
  size = 22;
  ErrorBlock *e = reg_read_path(path.c_str(), buffer, &size);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERROR_MORE_DATA);
  EXPECT_TRUE(testsupport_ends_with(e, "(RegQueryValueEx) (234) (Path)"));
  // On failure the size comes back 0 and the buffer empty, not partly filled.
  EXPECT_EQ(size, 0u);
  EXPECT_STREQ(buffer, "");

  SysKey opened = nullptr;
  ASSERT_EQ(reg_open_path(("HKCU\\" + key_path_).c_str(), &opened, 'w'), nullptr);
  ASSERT_NE(opened, nullptr);
  // reg_close clears the caller's handle so it cannot be closed twice.
  EXPECT_EQ(reg_close(&opened, nullptr), nullptr);
  EXPECT_EQ(opened, nullptr);
  e = reg_open_path("NOROOT\\Software", &opened, 'r');
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(testsupport_ends_with(e, "(RegOpenKey) (6) (Software)"))
      << "no root is an invalid handle";
}

// A real shortcut, made as the shell makes them.
TEST(Shortcuts, ALinkFileIsReplacedByItsTarget) {
  TestFolder folder;
  std::string target = folder.write("target.bmp", "BM");
  std::string link = folder / "picture.LNK";
  // COM must be set up on this thread before CoCreateInstance. It is undone only after both
  // interfaces are released.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IShellLinkA *shell_link = nullptr;
  IPersistFile *file = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkA, reinterpret_cast<void **>(&shell_link))));
  ASSERT_TRUE(SUCCEEDED(shell_link->SetPath(target.c_str())));
  ASSERT_TRUE(
      SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))));
  WCHAR wide[MAX_PATH];
  // IPersistFile::Save takes a wide path, converted here from the ANSI code page.
  MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
  ASSERT_TRUE(SUCCEEDED(file->Save(wide, TRUE)));
  file->Release();
  shell_link->Release();
  CoUninitialize();

  char out[PATH_BYTES];
  ASSERT_EQ(fs_expand_path(link.c_str(), out, sizeof out), nullptr);
  EXPECT_EQ(lower(out), lower(target));
  // Opening the shortcut opens the target.
  Stream s;
  // stream_open goes through the shortcut, so the first byte read is the target's 'B'.
  ASSERT_EQ(stream_open(link.c_str(), 'r', STREAM_BUFFER_BYTES, &s), nullptr);
  int32_t c;
  ASSERT_EQ(stream_getc(&s, &c), nullptr);
  EXPECT_EQ(c, 'B');
  EXPECT_EQ(stream_close(&s, nullptr), nullptr);
  // Something that only looks like a shortcut is used as it is.
  std::string fake = folder.write("fake.lnk", "not a link");
  ASSERT_EQ(fs_expand_path(fake.c_str(), out, sizeof out), nullptr);
  EXPECT_EQ(std::string(out), fake);
}

TEST(Resources, TheProgramsMessages) {
  // Empties the store, so what follows shows only what each load added.
  messages_init();
  // A null folder loads from the program's own resource by name.
  EXPECT_EQ(messages_load(nullptr, "mEssages.TXT"), nullptr) << "names match in any case";
  EXPECT_STREQ(messages_lookup("NAME"), "Zarir");
  EXPECT_STREQ(messages_lookup("ENOE"), "Error not found.");
  EXPECT_STREQ(messages_lookup("M16"), "16 million");
  EXPECT_EQ(messages_load(nullptr, "NoSuch.txt"), nullptr) << "a missing resource adds nothing";
  EXPECT_STREQ(messages_lookup("NAME"), "Zarir");
  // The file the resource is made from reads the same (test programs without
  // the resource load it).
  messages_init();
  EXPECT_EQ(messages_load(testsupport_resources_dir().c_str(), "Messages.txt"), nullptr);
  EXPECT_STREQ(messages_lookup("M16"), "16 million");
  // Puts the usual messages back for the tests that follow.
  testsupport_load_messages();

  HRSRC found;
  // The error number is cleared first, so the number reported belongs to FindResource's own
  // failure.
  SetLastError(0);
  ErrorBlock *e = sys_find_resource(GetModuleHandleA(nullptr), "NoSuch.txt", "MESSAGES", &found);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(found, nullptr);
  // A string name appears inside doubled parentheses.
  EXPECT_TRUE(testsupport_ends_with(
      e, "(FindResource) (" + std::to_string(e->number) + ") ((NoSuch.txt))"));
  e = sys_find_resource(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(77), "MESSAGES", &found);
  ASSERT_NE(e, nullptr);
  // A numeric resource id is written as "#77".
  EXPECT_TRUE(testsupport_ends_with(e, "((#77))"));
}

// A messages resource that is there but whose data cannot be had is the
// system's error, and the store keeps what it had; only a missing resource
// adds nothing without an error.
TEST(Resources, AMessagesResourceThatCannotBeHadIsAnError) {
  const struct {
    SysResourceStep step;
    const char *call;
  } cases[] = {
      {SYS_RESOURCE_STEP_LOAD, "(LoadResource)"},
      {SYS_RESOURCE_STEP_SIZE, "(SizeofResource)"},
      {SYS_RESOURCE_STEP_LOCK, "(LockResource)"},
  };
  const char kept[] = "A:one\n";
  for (const auto &c : cases) {
    messages_init();
    // Loads "A:one" first so the test can see the store keep it after the failed load.
    ASSERT_EQ(messages_load_memory(kept, sizeof kept - 1), nullptr);
    // Makes the chosen step of the resource calls fail until STEP_NONE is set.
    sys_resource_refuse(c.step);
    ErrorBlock *e = messages_load(nullptr, "Messages.txt");
    // The missing resource is looked up while the refusal is on and still returns no error.
    ErrorBlock *missing = messages_load(nullptr, "NoSuch.txt");
    // The refusal ends before any ASSERT, so a failed check cannot leave later loads refused.
    sys_resource_refuse(SYS_RESOURCE_STEP_NONE);
    ASSERT_NE(e, nullptr) << c.call;
    EXPECT_EQ(e->number, 1812) << c.call;
    EXPECT_NE(strstr(e->text, c.call), nullptr) << e->text;
    EXPECT_EQ(missing, nullptr) << c.call;
    EXPECT_STREQ(messages_lookup("A"), "one") << c.call;
    // An unknown key looks up as itself, so "NAME" coming back shows the failed load added
    // nothing.
    EXPECT_STREQ(messages_lookup("NAME"), "NAME") << c.call;
  }
  EXPECT_EQ(messages_load(nullptr, "Messages.txt"), nullptr);
  EXPECT_STREQ(messages_lookup("NAME"), "Zarir");
  testsupport_load_messages();
}

TEST(WindowWrappers, FailuresAndFalseAlarms) {
  HWND window = CreateWindowA("STATIC", "test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  // A non-null starting value, so the wrapper is seen to write nullptr.
  HWND parent = reinterpret_cast<HWND>(1);
  // The error is cleared so GetParent's null return with no error reads as success, not failure.
  SetLastError(0);
  EXPECT_EQ(sys_get_parent(window, &parent), nullptr) << "a top-level window has no parent";
  EXPECT_EQ(parent, nullptr);
  LONG_PTR previous = -1;
  // Setting 0 over a previous 0 is a success here, and previous is written as 0, not left at -1.
  EXPECT_EQ(sys_set_window_long(window, GWLP_USERDATA, 0, &previous), nullptr);
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(sys_set_window_long(window, GWLP_USERDATA, 42, &previous), nullptr);
  LONG_PTR value = 0;
  EXPECT_EQ(sys_get_window_long_ptr(window, GWLP_USERDATA, &value), nullptr);
  EXPECT_EQ(value, 42);
  RECT rect;
  EXPECT_EQ(sys_get_client_rect(window, &rect), nullptr);
  EXPECT_EQ(sys_destroy_window(window), nullptr);

  ErrorBlock *e = sys_get_client_rect(window, &rect);  // gone now
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(testsupport_ends_with(e, "(GetClientRect) (1400)"));
  // The text holds the system's sentence ahead of "(call) (code)".
  EXPECT_GT(strlen(e->text), strlen("(GetClientRect) (1400)")) << "the system's sentence first";
  e = sys_set_window_long(window, GWLP_USERDATA, 1, &previous);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(testsupport_ends_with(e, "(SetWindowLong) (1400)"));

  SCROLLINFO info;
  // The 0x55 filling makes it visible that a failed read clears the whole record.
  memset(&info, 0x55, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  sys_get_scroll_info(window, SB_VERT, &info);
  EXPECT_EQ(info.cbSize, 0u) << "a failed read leaves the record zero";
  EXPECT_EQ(info.nMax, 0);
}

TEST(GraphicsWrappers, FailuresGiveNumber25) {
  HGDIOBJ previous;
  ErrorBlock *e = sys_select_object(nullptr, GetStockObject(BLACK_PEN), &previous);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, 25);
  // With no system sentence, the text is only the call and its number.
  EXPECT_STREQ(e->text, "(SelectObject) (25)");
  int result = 0;
  e = sys_intersect_clip_rect(nullptr, 0, 0, 1, 1, &result);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->text, "(IntersectClipRect) (25) ( - Error)");

  // A real metafile round trip through the wrappers.
  HDC dc;
  // No reference DC, file name, frame or description, so the metafile is built in memory.
  ASSERT_EQ(sys_create_enh_metafile(nullptr, nullptr, nullptr, nullptr, &dc), nullptr);
  EXPECT_EQ(sys_move_to_ex(dc, 1, 2, nullptr), nullptr);
  int mode = 0;
  EXPECT_EQ(sys_set_map_mode(dc, MM_TEXT, &mode), nullptr);
  HENHMETAFILE metafile;
  ASSERT_EQ(sys_close_enh_metafile(dc, &metafile), nullptr);
  EXPECT_EQ(sys_delete_enh_metafile(metafile), nullptr);
}

// The calls that draw the drag outlines: each failure names its call, and
// a real drawing on a memory device context goes through.
TEST(GraphicsWrappers, OutlineCallsNameTheirFailures) {
  // Non-null placeholders show that the failing wrappers write nullptr back.
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
  HBRUSH brush = reinterpret_cast<HBRUSH>(1);
  HDC no_dc = nullptr;
  int previous = 0;
  // Each is checked at once: the failures share the one system error block.
  const struct {
    const char *text;
    std::function<ErrorBlock *()> call;
  } cases[] = {
      {"(GetDC) (25)", [&] { return sys_get_dc(reinterpret_cast<HWND>(0x7777), &no_dc); }},
      {"(ReleaseDC) (25)", [&] { return sys_release_dc(nullptr, nullptr); }},
      {"(CreateBitmap) (25)", [&] { return sys_create_bitmap(8, 8, 1, 33, nullptr, &bitmap); }},
      {"(CreatePatternBrush) (25)", [&] { return sys_create_pattern_brush(nullptr, &brush); }},
      {"(SetROP2) (25)", [&] { return sys_set_rop2(nullptr, R2_XORPEN, &previous); }},
      {"(Rectangle) (25)", [&] { return sys_rectangle(nullptr, 0, 0, 4, 4); }},
      {"(SetBrushOrgEx) (25)", [&] { return sys_set_brush_org_ex(nullptr, 0, 0, nullptr); }},
      {"(PatBlt) (25)", [&] { return sys_pat_blt(nullptr, 0, 0, 4, 4, PATINVERT); }},
  };
  for (const auto &c : cases) {
    ErrorBlock *e = c.call();
    ASSERT_NE(e, nullptr) << c.text;
    EXPECT_EQ(e->number, 25) << c.text;
    EXPECT_STREQ(e->text, c.text);
  }
  EXPECT_EQ(no_dc, nullptr);
  EXPECT_EQ(bitmap, nullptr) << "the result comes back also on failure";
  EXPECT_EQ(brush, nullptr);

  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // One WORD per row, since each row of an 8-pixel 1-bit bitmap is padded to 16 bits.
  static const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  ASSERT_EQ(sys_create_bitmap(8, 8, 1, 1, rows, &bitmap), nullptr);
  HGDIOBJ old_bitmap = nullptr;
  ASSERT_EQ(sys_select_object(dc, bitmap, &old_bitmap), nullptr);
  HPEN pen = nullptr;
  ASSERT_EQ(sys_create_pen(PS_DOT, 0, RGB(255, 255, 255), &pen), nullptr);
  ASSERT_EQ(sys_create_pattern_brush(bitmap, &brush), nullptr);
  EXPECT_EQ(sys_set_rop2(dc, R2_XORPEN, &previous), nullptr);
  // A fresh memory DC starts in R2_COPYPEN, which the wrapper reports as the previous mode.
  EXPECT_EQ(previous, R2_COPYPEN);
  // With the hollow stock brush, the rectangle draws only its outline in the pen.
  EXPECT_EQ(sys_select_object(dc, sys_get_stock_object(NULL_BRUSH), nullptr), nullptr);
  EXPECT_EQ(sys_rectangle(dc, 0, 0, 4, 4), nullptr);
  // The brush is unrealized before its origin moves, then selected again for PatBlt.
  EXPECT_EQ(sys_unrealize_object(brush), nullptr);
  EXPECT_EQ(sys_set_brush_org_ex(dc, 1, 1, nullptr), nullptr);
  EXPECT_EQ(sys_select_object(dc, brush, nullptr), nullptr);
  EXPECT_EQ(sys_pat_blt(dc, 0, 0, 4, 4, PATINVERT), nullptr);
  // The original bitmap goes back before DeleteDC and before the objects it held are deleted.
  EXPECT_EQ(sys_select_object(dc, old_bitmap, nullptr), nullptr);
  DeleteDC(dc);
  EXPECT_EQ(sys_delete_object(brush), nullptr);
  EXPECT_EQ(sys_delete_object(pen), nullptr);
  EXPECT_EQ(sys_delete_object(bitmap), nullptr);

  // The screen's device context comes and goes.
  ASSERT_EQ(sys_get_dc(nullptr, &dc), nullptr);
  EXPECT_EQ(sys_release_dc(nullptr, dc), nullptr);
}

TEST(FileTimes, StampsCountCentisecondsSince1900) {
  TestFolder folder;
  std::string path = folder.write("old.bmp", "x");
  // 2000-01-01 00:00:01 UTC, 3155673601 seconds after 1900. (The host's
  // file system under Wine cannot keep a time as early as 1900 itself.)
  ULARGE_INTEGER t;
  // The second term is 3155673601 seconds in FILETIME's 100 ns units (× 10^7), added to the count
  // where the stamps start.
  t.QuadPart = 94354848000000000ull + 31556736010000000ull;
  FILETIME written = {t.LowPart, t.HighPart};
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
  CloseHandle(h);
  FileInfo info;
  ASSERT_EQ(fs_info(path.c_str(), &info), nullptr);
  EXPECT_EQ(info.kind, 1);
  // 3155673601 s × 100 is 315567360100 cs, which needs more than 32 bits. The low 32 bits go to
  // time_stamp, and 315567360100 >> 32 = 73 goes to type_stamp's low byte.
  const uint64_t stamp = 315567360100ull;
  EXPECT_EQ(info.time_stamp, static_cast<uint32_t>(stamp));
  EXPECT_EQ(info.type_stamp & 0xFF, stamp >> 32);
}

}  // namespace
