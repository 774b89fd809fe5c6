/*
 * Answers the window's preview requests with a stream, so the audio is not loaded whole into
 * memory first. The path is taken from the request's query, checked against the allowed files, and
 * then opened through GIO. Refusals are sent as short texts wrapped in a memory stream, which lets
 * them share one response builder, and so the same headers, with the audio. The GLib objects sit
 * in unique_ptr wrappers that drop this code's reference on each return.
 */
#include "shell/media/window_preview_media.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "shell/assets/content_policy.h"
#include "shell/media/preview_media.h"

namespace tavix::shell {

namespace {

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// The decoded `path` parameter of the request's query, or empty.
std::string path_param(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* query = uri != nullptr ? std::strchr(uri, '?') : nullptr;
  if (query == nullptr) return {};
  // The parser undoes percent-encoding and, for web forms, turns "+" into a space:
  // "?path=%2Fmusic%2Fa+b.mp3" gives "/music/a b.mp3". A malformed query yields no table and so an
  // empty path.
  std::unique_ptr<GHashTable, HashTableUnref> params(
      g_uri_parse_params(query + 1, -1, "&", G_URI_PARAMS_WWW_FORM, nullptr));
  if (!params) return {};
  const auto* value = static_cast<const char*>(g_hash_table_lookup(params.get(), "path"));
  // The table owns `value`; the returned string is a copy made before the table is released.
  return value != nullptr ? value : "";
}

void respond(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, int status,
             const std::string& content_type) {
  std::unique_ptr<WebKitURISchemeResponse, ObjectUnref> response(
      webkit_uri_scheme_response_new(stream, size));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The type is given twice, on the response and here, because WebKit reads it from the headers
  // once they are set.
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_with_text(WebKitURISchemeRequest* request, int status, std::string_view text) {
  // g_bytes_new copies the text and the stream keeps its own reference to the copy, so neither
  // `text` nor `bytes` has to outlive this call.
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  std::unique_ptr<GInputStream, ObjectUnref> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  respond(request, stream.get(), static_cast<gint64>(text.size()), status, "text/plain");
}

// The file opened for reading with its size, or nothing when it is gone or no regular file.
// Opening happens here; WebKit reads the stream off this thread.
std::unique_ptr<GFileInputStream, ObjectUnref> open_regular_file(const std::string& path,
                                                                 goffset& size) {
  std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_path(path.c_str()));
  std::unique_ptr<GFileInputStream, ObjectUnref> stream(g_file_read(file.get(), nullptr, nullptr));
  if (!stream) return nullptr;
  // Asks the open stream, not the path, so that type and size describe the file that will be read
  // even if the path is replaced meanwhile.
  std::unique_ptr<GFileInfo, ObjectUnref> info(g_file_input_stream_query_info(
      stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE, nullptr,
      nullptr));
  if (!info || g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) return nullptr;
  size = g_file_info_get_size(info.get());
  return stream;
}

}  // namespace

void serve_window_preview_media(WebKitURISchemeRequest* request,
                                const library::PreviewFiles& files) {
  const std::string path = path_param(request);
  const PreviewMediaCheck check = check_preview_media(files, path);
  if (check.status == 403) return respond_with_text(request, 403, "forbidden");
  goffset size = 0;
  // The check's 200 may be out of date by now, so opening can still fail; a file that is gone at
  // either step ends in the same 404. `size` is set only when a stream comes back.
  auto stream = check.status == 200 ? open_regular_file(path, size) : nullptr;
  if (!stream) return respond_with_text(request, 404, "not found");
  respond(request, G_INPUT_STREAM(stream.get()), size, 200, check.content_type);
}

}  // namespace tavix::shell
