/*
 * Carries out one blocking libcurl transfer per call, either an SMTP upload or an HTTP POST, and
 * reports the outcome as a flag with a text to show. Both senders set up a fresh handle, hand
 * libcurl callbacks that feed or collect data, run the transfer and then read the result. A failed
 * transfer is worded in Polish by Reason. The one thing calls share is libcurl's global set-up,
 * done once before the first handle.
 */
#include "notify/NotifySend.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace dazod8o {

namespace {

// The second limit covers the entire transfer, connecting included, so the two do not add up.
constexpr long kConnectSeconds = 10;
constexpr long kWholeSeconds = 60;

// libcurl's global set-up must come before the first handle and may not be safe to run from two
// threads at once. call_once makes a second caller wait until the first has finished.
void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A reading position in a text owned by the caller, which must stay alive and unchanged during the
// transfer.
struct Upload {
    const std::string* text;
    std::size_t at = 0;
};

// libcurl calls this until it returns 0, which marks the end of the message. With 40000 bytes of
// text and a buffer of 16384, the calls return 16384, 16384, 7232 and then 0.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const std::size_t left = upload->text->size() - upload->at;
    const std::size_t n = std::min(left, size * count);
    std::memcpy(buffer, upload->text->data() + upload->at, n);
    upload->at += n;
    return n;
}

// Keeps the first 4096 bytes of the reply but reports every chunk as fully taken, because a
// smaller count would make libcurl abort the transfer. With 4000 bytes held, a chunk of 200 adds
// 96 and still returns 200.
std::size_t KeepReply(char* data, std::size_t size, std::size_t count, void* out) {
    auto* reply = static_cast<std::string*>(out);
    const std::size_t n = size * count;
    if (reply->size() < 4096)
        reply->append(data, std::min(n, 4096 - reply->size()));
    return n;
}

// The server's last line, as it said it (SMTP's replies come as headers).
int KeepServerLine(CURL*, curl_infotype type, char* data, std::size_t size, void* out) {
    // Only lines received are of interest. What this side sends, the login included, arrives under
    // other types and is not kept.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    // The data has no terminating zero, so the length has to be passed along.
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // Each line that is not blank replaces the one before, which leaves the last one standing. It
    // is cut at 300 bytes.
    if (!line.empty())
        *static_cast<std::string*>(out) = line.substr(0, 300);
    return 0;
}

// Lets unique_ptr release the handle on every return path, early ones included.
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string Reason(CURLcode code, const char* error, const std::string& serverLine) {
    // The error buffer usually says more than the code's general text, but libcurl may leave it
    // empty. The callers zero it first so that this test works.
    std::string reason = *error ? error : curl_easy_strerror(code);
    if (code == CURLE_USE_SSL_FAILED)
        reason = "serwer nie oferuje szyfrowania (STARTTLS), a jest ono wymagane (smtp_tls)";
    else if (code == CURLE_COULDNT_CONNECT)
        reason = "nie można połączyć się z serwerem (" + reason + ")";
    else if (code == CURLE_COULDNT_RESOLVE_HOST)
        reason = "nieznana nazwa serwera (" + reason + ")";
    else if (code == CURLE_OPERATION_TIMEDOUT)
        reason = "serwer nie odpowiada (" + reason + ")";
    else if (code == CURLE_LOGIN_DENIED)
        reason = "serwer odrzucił użytkownika lub hasło";
    // Added after the wording is chosen, so the server's own words survive where a fixed sentence
    // replaced libcurl's, as for a refused login.
    if (!serverLine.empty() && code != CURLE_COULDNT_CONNECT)
        reason += "; serwer: " + serverLine;
    return reason;
}

} // namespace

// The message must be complete, headers included, as MailMessageText makes it. The envelope's
// sender and recipients come from the settings, not from those headers.
SendResult SendMail(const NotifySettings& settings, const std::string& password,
                    const std::string& message) {
    InitOnce();
    SendResult result;
    SmtpAddress address;
    // The parser writes its reason straight into the answer, and ok is still false.
    if (!ParseSmtpAddress(settings.smtp, address, result.answer))
        return result;
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        result.answer = "nie można przygotować połączenia";
        return result;
    }
    CURL* c = curl.get();
    const std::string url = std::string(address.implicitTls ? "smtps://" : "smtp://") +
                            address.host + ":" + std::to_string(address.port);
    char error[CURL_ERROR_SIZE] = {};
    std::string serverLine;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kWholeSeconds);
    if (!address.implicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL,
                         settings.smtpTlsRequired ? static_cast<long>(CURLUSESSL_ALL)
                                                  : static_cast<long>(CURLUSESSL_TRY));
    if (!address.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, address.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    }
    // libcurl copies string options, so a temporary is enough here. It does not copy the recipient
    // list, which has to last until the transfer is over.
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + settings.from + ">").c_str());
    std::unique_ptr<curl_slist, ListDeleter> recipients;
    // The append returns the head of the list, so ownership is given up before the call and taken
    // back after it.
    for (const std::string& to : settings.to)
        recipients.reset(curl_slist_append(recipients.release(), ("<" + to + ">").c_str()));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    Upload upload{&message};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, KeepServerLine);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &serverLine);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L); // for the server's lines, to the function above
    const CURLcode code = curl_easy_perform(c);
    result.ok = code == CURLE_OK;
    result.answer = result.ok ? (serverLine.empty() ? std::string("wiadomość przyjęta") : serverLine)
                              : Reason(code, error, serverLine);
    return result;
}

SendResult PostHook(const std::string& url, const std::string& contentType,
                    const std::vector<std::string>& headers, const std::string& body) {
    InitOnce();
    SendResult result;
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        result.answer = "nie można przygotować połączenia";
        return result;
    }
    CURL* c = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    std::string reply;
    // This header takes the place of the form type libcurl would send with a POST by default.
    std::unique_ptr<curl_slist, ListDeleter> list(
        curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str()));
    for (const std::string& header : headers)
        list.reset(curl_slist_append(list.release(), header.c_str()));
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kWholeSeconds);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    // Setting the fields also makes the request a POST. The body is not copied, so it must outlive
    // the transfer, and without the explicit size libcurl would measure it up to the first zero
    // byte.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Dazod8O/" DAZOD8O_VERSION);
    // Without this function libcurl would write the reply to standard output.
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, KeepReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        result.answer = Reason(code, error, {});
        return result;
    }
    // CURLE_OK only means that an HTTP answer arrived, so a 404 gets this far and the status has
    // to decide. Redirects are not followed, so a 301 counts as a failure too.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
        reply.pop_back();
    result.ok = status >= 200 && status < 300;
    result.answer = "HTTP " + std::to_string(status) +
                    (reply.empty() ? std::string() : ": " + reply.substr(0, 200));
    return result;
}

} // namespace dazod8o
