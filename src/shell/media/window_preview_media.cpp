#include "shell/media/window_preview_media.h"

#include <cstring>
#include <memory>
#include <string>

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
  std::unique_ptr<GHashTable, HashTableUnref> params(
      g_uri_parse_params(query + 1, -1, "&", G_URI_PARAMS_WWW_FORM, nullptr));
  if (!params) return {};
  const auto* value = static_cast<const char*>(g_hash_table_lookup(params.get(), "path"));
  return value != nullptr ? value : "";
}

}  // namespace

void serve_window_preview_media(WebKitURISchemeRequest* request,
                                const library::PreviewFiles& files) {
  PreviewMediaAnswer answer = answer_preview_media(files, path_param(request));
  auto body = std::make_unique<std::string>(std::move(answer.body));
  const gsize size = body->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size,
      [](gpointer owned) { std::unique_ptr<std::string>(static_cast<std::string*>(owned)); },
      body.get());
  body.release();
  std::unique_ptr<GInputStream, ObjectUnref> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  std::unique_ptr<WebKitURISchemeResponse, ObjectUnref> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace tavix::shell
