// The file system seam: what the sync's durability, the scan's loop guard and the download's
// part files rely on, the same on Linux and on Windows.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/os_error.h"
#include "platform/path_text.h"
#ifdef _WIN32
#include "platform/windows/handle.h"
#endif

namespace tavix::platform {
namespace {

namespace fs = std::filesystem;

// A private folder of the seam's own making, removed with its content at the end.
class FileSystemTest : public ::testing::Test {
 protected:
  // When an assertion fails here, GoogleTest skips the test body but still runs TearDown, which
  // then finds root_ empty and has nothing to remove.
  void SetUp() override {
    auto made = make_private_folder(fs::temp_directory_path(), "tavix-fs-test-");
    ASSERT_TRUE(made) << made.error().text();
    root_ = *made;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps an entry that cannot be removed, such as a file still open on
    // Windows, from throwing out of TearDown.
    fs::remove_all(root_, ignored);
  }

  // Names are UTF-8 text, whatever the platform's own path encoding.
  fs::path path(std::string_view name) const {
    // The char8_t string is what makes the path constructor read UTF-8; on Windows a plain char
    // string would go through the ANSI code page and change the accented names.
    return root_ / fs::path(std::u8string(name.begin(), name.end()));
  }

  static void write(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next line opens it. Binary mode keeps line breaks as given.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Makes a single read of at most 64 bytes from the handle's current position, so a caller that
  // has just written must seek back first. A failed read comes back as text, which the caller's
  // comparison then prints.
  static std::string read_through(const FileHandle& file) {
    std::array<std::byte, 64> buffer;
    auto count = read_some(file, buffer);
    if (!count) return "error: " + count.error().text();
    return std::string(reinterpret_cast<const char*>(buffer.data()), *count);
  }

  fs::path root_;
};

TEST_F(FileSystemTest, ReplacesAFileThatAnotherHandleHasOpen) {
  const fs::path target = path("Crate.crate");
  write(target, "old");
  // This handle stays open on the target until the test ends, so the replacement has to succeed in
  // spite of it. The writer's handle, by contrast, is flushed and closed before its file is
  // renamed.
  auto reader = open_file(target, OpenMode::kRead);
  ASSERT_TRUE(reader) << reader.error();
  auto writer = open_file(path("Crate.crate.tmp"), OpenMode::kWrite);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(write_all(*writer, std::as_bytes(std::span(std::string_view("new")))));
  ASSERT_TRUE(flush(*writer));
  ASSERT_TRUE(writer->close());

  const FileStatus replaced = replace_file(path("Crate.crate.tmp"), target);

  ASSERT_TRUE(replaced) << replaced.error().text();
  EXPECT_EQ(read(target), "new");
  // The temporary name must be gone as well: the new content is moved into place, not copied.
  EXPECT_FALSE(name_exists(path("Crate.crate.tmp")));
}

TEST_F(FileSystemTest, RenamingWithoutReplacingRefusesATakenName) {
  write(path("part"), "written");
  write(path("taken"), "someone else's");

  const FileStatus refused = rename_without_replacing(path("part"), path("taken"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().already_exists()) << refused.error().text();
  // A refusal must leave both files as they were, so the caller still has its part file and can
  // try another name, as the call below does with "free".
  EXPECT_EQ(read(path("taken")), "someone else's");
  EXPECT_EQ(read(path("part")), "written");

  ASSERT_TRUE(rename_without_replacing(path("part"), path("free")));
  EXPECT_EQ(read(path("free")), "written");
  EXPECT_FALSE(name_exists(path("part")));
}

TEST_F(FileSystemTest, FolderIdentityTellsFoldersApartWhateverPathReachesThem) {
  fs::create_directories(path("a") / "inner");
  fs::create_directory(path("b"));
  auto a = info_at(path("a"));
  // The detour through "inner/.." gives a different path text for the same folder, so equal
  // identities cannot come from comparing paths.
  auto a_again = info_at(path("a") / "inner" / "..");
  auto b = info_at(path("b"));
  auto a_opened = Folder::open(path("a"));
  ASSERT_TRUE(a && a_again && b && a_opened);
  auto a_open_info = a_opened->info();
  ASSERT_TRUE(a_open_info);

  EXPECT_EQ(a->kind, EntryKind::kFolder);
  EXPECT_EQ(a->identity, a_again->identity);
  EXPECT_EQ(a->identity, a_open_info->identity);
  EXPECT_NE(a->identity, b->identity);
  // Both folders lie under root_, hence on one volume; what tells them apart must be the rest of
  // the identity.
  EXPECT_EQ(a->identity.volume, b->identity.volume);
  EXPECT_NE(a->identity, FileIdentity{}) << "an identity of zeros would make every folder one";
}

TEST_F(FileSystemTest, TheLockRefusesASecondHolderUntilTheFirstLetsGo) {
  auto first = open_file(path("sync.lock"), OpenMode::kReadWriteCreate);
  // The file is opened twice on purpose: the two handles compete for the lock as two separate
  // holders would, although they belong to one process.
  auto second = open_file(path("sync.lock"), OpenMode::kReadWriteCreate);
  ASSERT_TRUE(first && second);
  // The result has two layers: the outer one says whether the call worked, the inner bool whether
  // the lock was obtained. A lock held elsewhere is therefore a successful call that yields false,
  // not an error.
  auto first_lock = lock_exclusively(*first, false);
  ASSERT_TRUE(first_lock) << first_lock.error().text();
  ASSERT_TRUE(*first_lock);

  auto refused = lock_exclusively(*second, false);
  ASSERT_TRUE(refused) << refused.error().text();
  EXPECT_FALSE(*refused);

  // Closing the handle is what gives the lock up; there is no separate unlock call. The second
  // handle, refused a moment ago, can then take it without being reopened.
  ASSERT_TRUE(first->close());
  auto taken = lock_exclusively(*second, false);
  ASSERT_TRUE(taken) << taken.error().text();
  EXPECT_TRUE(*taken);
}

TEST_F(FileSystemTest, ALockedFileStaysReadableAndWritableThroughItsHolder) {
  auto file = open_file(path("song.part.mp3"), OpenMode::kCreateNewReadWrite);
  ASSERT_TRUE(file) << file.error();
  auto lock = open_lock_holder(*file);
  ASSERT_TRUE(lock);
  ASSERT_TRUE(lock_exclusively(*lock, true));
  ASSERT_TRUE(write_all(*file, std::as_bytes(std::span(std::string_view("ID3 frames")))));
  // Overwrites the first three bytes in place, so "ID3 frames" becomes "TAG frames" and the length
  // stays ten.
  ASSERT_TRUE(write_at(*file, std::as_bytes(std::span(std::string_view("TAG"))), 0));
  // The writes left the position beyond the start, and read_through begins wherever the position
  // is.
  auto at_start = seek(*file, 0, 0);
  ASSERT_TRUE(at_start);
  EXPECT_EQ(read_through(*file), "TAG frames");
  std::array<std::byte, 6> tail;
  // Offset 4 skips "TAG " and the six bytes left fill the array exactly, giving "frames".
  auto count = read_at(*file, tail, 4);
  ASSERT_TRUE(count);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail.data()), *count), "frames");
}

// A part file's writer closes its handle before the tagger opens the file; the lock stays.
TEST_F(FileSystemTest, TheLockHolderKeepsTheLockOnceTheWriterClosesAndLetsATaggerWrite) {
  const fs::path part = path("song.part.mp3");
  auto file = open_file(part, OpenMode::kCreateNewReadWrite);
  ASSERT_TRUE(file) << file.error();
  auto holder = open_lock_holder(*file);
  ASSERT_TRUE(holder) << holder.error().text();
  auto held = lock_exclusively(*holder, true);
  ASSERT_TRUE(held && *held);
  ASSERT_TRUE(write_all(*file, std::as_bytes(std::span(std::string_view("MPEG frames")))));
  // From here on only the holder keeps the lock. The steps that follow depend on this order: the
  // refusal below shows that the lock did not go away with the writer's handle.
  ASSERT_TRUE(file->close());

  auto other = open_file(part, OpenMode::kRead);
  ASSERT_TRUE(other) << other.error();
  auto refused = lock_exclusively(*other, false);
  ASSERT_TRUE(refused) << refused.error().text();
  EXPECT_FALSE(*refused) << "another process sees the part file in use";
#ifdef _WIN32
  // TagLib's own open: for writing, shared with readers only.
  const windows::UniqueHandle tagger(::CreateFileW(part.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                                   nullptr));
  // An open that shares with readers only fails while another handle has write access to the file.
  // Success therefore shows that the lock holder has none, and that its lock does not stand in the
  // way of opening for writing.
  EXPECT_TRUE(tagger.is_open()) << os_error_text(::GetLastError());
#endif
  EXPECT_EQ(read(part), "MPEG frames");

  // The holder's close is the one that frees the lock, so the same handle that was refused above
  // now gets it.
  ASSERT_TRUE(holder->close());
  auto taken = lock_exclusively(*other, false);
  ASSERT_TRUE(taken) << taken.error().text();
  EXPECT_TRUE(*taken);
}

TEST_F(FileSystemTest, CreatingANewFileRefusesAnExistingOne) {
  write(path("taken"), "x");
  auto refused = open_file_checked(path("taken"), OpenMode::kCreateNew);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().already_exists()) << refused.error().text();
  // The content is checked because a refused creation must not have emptied the file on its way to
  // the error.
  EXPECT_EQ(read(path("taken")), "x");
}

TEST_F(FileSystemTest, AFolderOpenedAsAFileIsToldApart) {
  fs::create_directory(path("Crates"));
  auto opened = open_file_checked(path("Crates"), OpenMode::kReadNoWait);
  if (opened) {
    // Linux opens a folder for reading; what it is shows then.
    auto info = info_of(*opened);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, EntryKind::kFolder);
  } else {
    // Where the open itself is refused, the error must carry the same wording as the refused write
    // below, so callers see one message for a folder whichever way they met it.
    EXPECT_EQ(opened.error().text(), is_a_folder_error().text());
  }
  auto written = open_file_checked(path("Crates"), OpenMode::kWrite);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), is_a_folder_error().text());
}

// A failure reads as the system's own error text, worded as every other error of the system.
TEST_F(FileSystemTest, AFailureIsWordedByTheSystemsErrorText) {
  auto opened = open_file_checked(path("missing"), OpenMode::kRead);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().not_found());
#ifdef _WIN32
  EXPECT_EQ(opened.error().text(), os_error_text(static_cast<unsigned long>(opened.error().code)));
#else
  EXPECT_EQ(opened.error().text(), os_error_text(opened.error().code));
#endif
}

TEST_F(FileSystemTest, ListsEachEntryOnceWithItsKind) {
  fs::create_directory(path("Músicas"));
  write(path("Ação.mp3"), "a");
  auto folder = Folder::open(root_);
  ASSERT_TRUE(folder);
  std::map<std::string, EntryKind> listed;
  ASSERT_TRUE(folder->list([&](std::string_view name, EntryKind kind) {
    // emplace reports false for a name it already has, so a repeated entry fails here instead of
    // disappearing into the map.
    EXPECT_TRUE(listed.emplace(std::string(name), kind).second) << name;
  }));
  // A map compares without regard to the order of listing, and an extra name such as "." or ".."
  // would make it differ.
  const std::map<std::string, EntryKind> expected = {{"Ação.mp3", EntryKind::kFile},
                                                     {"Músicas", EntryKind::kFolder}};
  EXPECT_EQ(listed, expected);
  auto entry = folder->entry_info("Ação.mp3", false);
  ASSERT_TRUE(entry) << entry.error().text();
  EXPECT_EQ(entry->size, 1u);
  ASSERT_TRUE(folder->remove_entry("Ação.mp3"));
  EXPECT_FALSE(folder->entry_info("Ação.mp3", false));
}

TEST_F(FileSystemTest, PrivateFoldersAreNewEachTime) {
  auto first = make_private_folder(root_, "tavix-yt-1-2-");
  auto second = make_private_folder(root_, "tavix-yt-1-2-");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const fs::path& made : {*first, *second}) {
    const std::string name = path_to_utf8(made.filename());
    EXPECT_TRUE(name.starts_with("tavix-yt-1-2-")) << name;
    // The prefix has 13 characters, so each name must have 19; the six added ones are what makes
    // two folders with the same prefix differ.
    EXPECT_EQ(name.size(), std::string("tavix-yt-1-2-").size() + 6) << name;
    EXPECT_EQ(kind_at(made), EntryKind::kFolder);
  }
}

}  // namespace
}  // namespace tavix::platform
