#pragma once

namespace httplib {
class Request;
class Response;
}  // namespace httplib

namespace tavix::library {
class PreviewFiles;
}

namespace tavix::shell {

// Answers an authorized loopback request for preview media: the `path` query names the file.
// Without a registry every path is refused. Byte ranges are answered by the server.
void serve_loopback_preview_media(const library::PreviewFiles* files,
                                  const httplib::Request& request, httplib::Response& response);

}  // namespace tavix::shell
