// The program's own folder and the shared libraries it loads at run time.
#include <gtest/gtest.h>

#include "platform/program_folder.h"
#include "platform/shared_library.h"

namespace tavix::platform {
namespace {

// A library every process has, and a function of it that counts a text's bytes.
#ifdef _WIN32
constexpr const char* kSystemLibrary = "kernel32.dll";
constexpr const char* kLengthFunction = "lstrlenA";
using LengthFunction = int(const char*);
constexpr const char* kExecutable = "platform_tests.exe";
#else
constexpr const char* kSystemLibrary = "libc.so.6";
constexpr const char* kLengthFunction = "strlen";
using LengthFunction = std::size_t(const char*);
constexpr const char* kExecutable = "platform_tests";
#endif

TEST(ProgramFolderTest, HoldsTheRunningProgram) {
  const auto folder = program_folder();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_TRUE(folder->is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(*folder / kExecutable));
}

TEST(SharedLibraryTest, AFunctionFoundInALoadedLibraryRuns) {
  auto library = SharedLibrary::open(kSystemLibrary);
  ASSERT_TRUE(library.ok()) << library.error();
  // The handle keeps working after a move.
  const SharedLibrary moved = std::move(*library);
  auto* length = reinterpret_cast<LengthFunction*>(moved.symbol(kLengthFunction));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(static_cast<long long>(length("Ação")), 6);
}

TEST(SharedLibraryTest, AMissingLibraryIsAnErrorTextAndAMissingSymbolNull) {
  const auto missing = SharedLibrary::open("tavix-no-such-library");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().empty());
  const auto library = SharedLibrary::open(kSystemLibrary);
  ASSERT_TRUE(library.ok()) << library.error();
  EXPECT_EQ(library->symbol("tavix_no_such_symbol"), nullptr);
}

}  // namespace
}  // namespace tavix::platform
