/*
 * Moves one path to the desktop's trash through GIO and turns a GError into a TrashError that
 * tells a file system without a trash from other failures. The two deleters let unique_ptr release
 * what GLib hands out.
 */
#include "platform/trash.h"

#include <gio/gio.h>

#include <memory>

namespace tavix::platform {

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using FileHandle = std::unique_ptr<GFile, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHandle = std::unique_ptr<GError, ErrorFree>;

constexpr const char* kPrefix = "Move to trash failed: ";

}  // namespace

std::optional<TrashError> move_to_trash(const std::string& path) {
  FileHandle file(g_file_new_for_path(path.c_str()));
  GError* raw_error = nullptr;
  // g_file_trash never falls back to a permanent delete: a file system without a trash
  // answers G_IO_ERROR_NOT_SUPPORTED.
  if (g_file_trash(file.get(), nullptr, &raw_error)) return std::nullopt;
  // GLib sets the error only when the call fails, so the success return above has nothing to free.
  ErrorHandle error(raw_error);
  TrashError failure;
  failure.has_no_trash =
      error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
  failure.message = kPrefix + path + ": " + (error ? error->message : "unknown error");
  return failure;
}

}  // namespace tavix::platform
