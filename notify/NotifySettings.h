// Where alarms are told beyond the program: e-mail through an SMTP server
// and a web hook, and how often an alarm not acknowledged is told again. The
// key form is group [Powiadomienia] of the window's configuration file and
// of the logger's settings file: smtp (smtp://[user@]host[:port] or
// smtps://...), smtp_tls (wymagane: never without TLS), smtp_haslo_plik (the
// password on the first line of a file only its owner may read), email_od,
// email_do (addresses separated by commas), webhook (http:// or https://),
// webhook_format (json, or ntfy), przypomnienie (minutes; 0: never).
#pragma once

#include "alarms/AlarmSettings.h"
#include "base/KeyFile.h"

#include <set>
#include <string>
#include <vector>

namespace dazod8o {

struct NotifySettings {
    std::string smtp;             // empty: no e-mail
    bool smtpTlsRequired = false; // smtp_tls=wymagane
    std::string smtpPasswordFile; // empty: no password
    std::string from;
    std::vector<std::string> to;
    std::string webhook; // empty: none
    bool ntfy = false;   // plain text with a Title header, as ntfy takes it
    double reminderMinutes = 30;

    bool Mail() const { return !smtp.empty(); }
    bool Hook() const { return !webhook.empty(); }
    bool Any() const { return Mail() || Hook(); }
};

extern const char* const kNotifyGroup; // "Powiadomienia"

// Read key by key, as the alarms' group is: each key that reads is used,
// each that does not keeps its default and is named in `faults`.
NotifySettings NotifySettingsFromFile(const KeyFile& file, std::vector<SettingsFault>& faults);
// The file's text with the settings in its group: the keys in `keep` are
// left as written, and so is every other line.
std::string WriteNotifySettingsInto(std::string_view fileText, const NotifySettings& settings,
                                    const std::set<std::string>& keep = {});
// What makes settings unusable, in Polish, the field named; empty when none.
std::string NotifySettingsProblem(const NotifySettings& settings);
// The one notice for what did not read, as the alarms' (empty when none).
std::string NotifySettingsNotice(const std::vector<SettingsFault>& faults,
                                 const std::string& filePath);

// The SMTP server's address in parts.
struct SmtpAddress {
    bool implicitTls = false; // smtps://
    std::string user, host;
    int port = 25;
};
// false, with a Polish reason, for anything but smtp://[user@]host[:port]
// or smtps://... (no password, no path).
bool ParseSmtpAddress(const std::string& url, SmtpAddress& address, std::string& problem);

// The password file's first line. False, with a Polish reason, when it
// cannot be read, or when others than its owner may read it.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& problem);

} // namespace dazod8o
