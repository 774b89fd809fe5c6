/*
 * Routes requests under the app scheme to one of three sources: preview media, a kept reply, or
 * the embedded assets. Registration builds one table of these sources and gives it to the web
 * context, which passes it back with each request. Replies and assets go out through one function
 * that hands their bytes to WebKit without a further copy; preview media builds its own response.
 */
#include "shell/window/app_scheme.h"

#include <memory>
#include <string>

#include "shell/assets/asset_lookup.h"
#include "shell/assets/content_policy.h"
#include "shell/bridge/reply_buffer.h"
#include "shell/media/preview_media.h"
#include "shell/media/window_preview_media.h"
#include "shell/window/page_replies.h"

namespace tavix::shell {

namespace {

// Lives as long as the scheme's registration. The span does not own the assets, so they must
// outlive it; a null `preview_files` or `replies` switches that route off.
struct AssetTable {
  std::span<const EmbeddedAsset> assets;
  std::shared_ptr<const library::PreviewFiles> preview_files;
  std::shared_ptr<PageReplies> replies;
};

// Fails the request with a GIO error instead of sending a 404 status as the media route does.
// WebKit does not take the error over, so it is freed here.
void not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The body goes to WebKit owned as a reply buffer: a large fetched reply returns its memory
// once WebKit lets go of it.
void finish(WebKitURISchemeRequest* request, std::string content, const std::string& mime_type) {
  auto bytes = std::make_unique<ReplyBuffer>(std::move(content));
  const gsize size = bytes->size();
  // The GBytes only points into the reply buffer; the callback deletes the buffer when the last
  // reference goes, which may be well after this function returns.
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), size,
      [](gpointer owned) { std::unique_ptr<ReplyBuffer>(static_cast<ReplyBuffer*>(owned)); },
      bytes.get());
  // From here the GBytes is the only owner; keeping the unique_ptr's hold would delete the buffer
  // twice.
  bytes.release();
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);

  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  // The response holds its own reference to the stream, as the stream does to the bytes, so the
  // local ones can go.
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers set, the view takes the type from them, not from the response's own field.
  soup_message_headers_append(headers, "Content-Type", mime_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& table = *static_cast<AssetTable*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = raw_path != nullptr ? raw_path : "/";
  // The path comes without the query, so an exact match works here and the media handler reads its
  // parameter from the full URI.
  if (table.preview_files && path == kPreviewMediaPath) {
    return serve_window_preview_media(request, *table.preview_files);
  }
  if (table.replies && path.starts_with(kPageReplyPath)) {
    // What follows the prefix is the token under which the reply was kept.
    auto reply = table.replies->take(path.substr(kPageReplyPath.size()));
    if (!reply) return not_found(request);
    return finish(request, std::move(*reply), "application/octet-stream");
  }
  auto asset = find_asset(table.assets, path);
  if (!asset) return not_found(request);
  finish(request, std::move(asset->bytes), asset->mime_type);
}

void free_table(gpointer data) { std::unique_ptr<AssetTable>(static_cast<AssetTable*>(data)); }

}  // namespace

bool is_app_uri(std::string_view uri) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri == kAppOrigin || uri.substr(0, prefix.size()) == prefix;
}

void register_app_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> assets,
                         std::shared_ptr<const library::PreviewFiles> preview_files,
                         std::shared_ptr<PageReplies> replies) {
  const std::string scheme(kAppScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure, the page is treated like one served over HTTPS; CORS has to be enabled
  // separately for the scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  auto table = std::make_unique<AssetTable>(
      AssetTable{assets, std::move(preview_files), std::move(replies)});
  // The context owns the table from here and calls free_table once it no longer needs it.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, table.release(),
                                         free_table);
}

}  // namespace tavix::shell
