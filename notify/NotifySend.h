// One message to its server with libcurl, waiting for the answer: an e-mail
// through SMTP (STARTTLS when the server offers it, or always when
// required; implicit TLS for smtps://), or a POST to a web hook. Called on
// a thread that may wait: never the window's.
#pragma once

#include "notify/NotifySettings.h"

#include <string>
#include <vector>

namespace dazod8o {

struct SendResult {
    bool ok = false;
    // What the server answered ("250 2.0.0 Ok: queued", "HTTP 200"), or why
    // it failed, in Polish with the server's own words where it gave some.
    std::string answer;
};

SendResult SendMail(const NotifySettings& settings, const std::string& password,
                    const std::string& message);
// `headers`: "Name: value" lines.
SendResult PostHook(const std::string& url, const std::string& contentType,
                    const std::vector<std::string>& headers, const std::string& body);

} // namespace dazod8o
