/*
 * Answers a preview request by handing the query's path to answer_preview_media and turning the
 * result into the HTTP reply.
 */
#include "shell/media/loopback_preview_media.h"

#include <httplib.h>

#include "shell/media/preview_media.h"

namespace tavix::shell {

void serve_loopback_preview_media(const library::PreviewFiles* files,
                                  const httplib::Request& request, httplib::Response& response) {
  // Must come before the dereference below.
  if (files == nullptr) {
    response.status = 403;
    return;
  }
  PreviewMediaAnswer answer = answer_preview_media(*files, request.get_param_value("path"));
  response.status = answer.status;
  response.set_content(std::move(answer.body), answer.content_type);
}

}  // namespace tavix::shell
