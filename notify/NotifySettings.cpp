/*
 * Moves notification settings between the text of a configuration file and a NotifySettings value,
 * and checks them. Reading is tolerant: a key that cannot be used keeps its default and becomes a
 * fault, which NotifySettingsNotice turns into one message. Writing goes the other way and removes
 * keys whose value is the default. NotifySettingsProblem looks at the fields together, which
 * reading does not do. ParseSmtpAddress serves reading and checking alike, and the password stays
 * outside the settings, which hold only the path that ReadPasswordFile takes.
 */
#include "notify/NotifySettings.h"

#include "base/TextBlanks.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace dazod8o {

const char* const kNotifyGroup = "Powiadomienia";

namespace {

// Every key that is read or written below must also be listed here, or a file that uses it gets a
// fault for an unknown key.
const char* const kKeys[] = {"smtp",    "smtp_tls", "smtp_haslo_plik", "email_od",
                             "email_do", "webhook", "webhook_format",  "przypomnienie"};

// Pieces that are empty after trimming are dropped, so a doubled or trailing comma does no harm:
// "a@x, ,b@y," gives two addresses.
std::vector<std::string> SplitAddresses(std::string_view text) {
    std::vector<std::string> addresses;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view one = Trim(text.substr(0, comma));
        if (!one.empty())
            addresses.emplace_back(one);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return addresses;
}

// "30", "0", "0.5" or "0,5" minutes; at most a week.
bool ReadMinutes(std::string_view text, double& minutes) {
    std::string number(Trim(text));
    for (char& c : number)
        if (c == ',')
            c = '.';
    // strtod would also take signs, exponents, "nan" or "inf", so the characters are limited to
    // digits and at most one point before it is called.
    if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos ||
        number.find('.') != number.rfind('.'))
        return false;
    minutes = std::strtod(number.c_str(), nullptr);
    // The upper bound is 10080 minutes. The output is already set when this returns false, so
    // callers must look at the result first.
    return minutes >= 0 && minutes <= 7 * 24 * 60;
}

std::string MinutesText(double minutes) {
    char text[32];
    // %g leaves out needless zeros: 30 becomes "30" and 0.5 becomes "0.5", both of which
    // ReadMinutes takes back.
    std::snprintf(text, sizeof text, "%g", minutes);
    return text;
}

// Checks the shape only: something on both sides of the first "@", and none of the characters that
// would end the address early in a header, a comma-separated list or angle brackets.
bool LooksLikeAddress(const std::string& address) {
    const std::size_t at = address.find('@');
    return at != std::string::npos && at > 0 && at + 1 < address.size() &&
           address.find_first_of(" <>,;\"\r\n") == std::string::npos;
}

bool HookAddress(const std::string& url) {
    return (url.rfind("http://", 0) == 0 && url.size() > 7) ||
           (url.rfind("https://", 0) == 0 && url.size() > 8);
}

} // namespace

bool ParseSmtpAddress(const std::string& url, SmtpAddress& address, std::string& problem) {
    SmtpAddress parsed;
    std::string rest;
    if (url.rfind("smtp://", 0) == 0) {
        rest = url.substr(7);
        parsed.port = 25;
    } else if (url.rfind("smtps://", 0) == 0) {
        rest = url.substr(8);
        parsed.implicitTls = true;
        parsed.port = 465;
    } else {
        problem = "adres serwera poczty musi zaczynać się od smtp:// albo smtps://";
        return false;
    }
    // One closing slash is tolerated. Any slash still left after that means a path, which a mail
    // server's address does not have.
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.find('/') != std::string::npos) {
        problem = "adres serwera poczty nie ma ścieżki: smtp://[użytkownik@]serwer[:port]";
        return false;
    }
    // The last "@" separates the user, because a user name is often an e-mail address itself:
    // "a@b@host" gives user "a@b" and host "host".
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
        parsed.user = rest.substr(0, at);
        rest = rest.substr(at + 1);
        if (parsed.user.find(':') != std::string::npos) {
            problem = "hasło nie może być częścią adresu serwera poczty; podaj je w pliku "
                      "(smtp_haslo_plik)";
            return false;
        }
    }
    if (const std::size_t colon = rest.rfind(':');
        colon != std::string::npos && rest.find(']') == std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        rest = rest.substr(0, colon);
        char* end = nullptr;
        const long number = std::strtol(port.c_str(), &end, 10);
        // The end pointer catches trailing characters as in "25x", and the empty test catches
        // "host:". A number too large for long is clamped by strtol and so fails the range as
        // well.
        if (port.empty() || *end != '\0' || number < 1 || number > 65535) {
            problem = "zły numer portu serwera poczty: " + port;
            return false;
        }
        parsed.port = static_cast<int>(number);
    }
    if (rest.empty() || rest.find_first_of(" \t") != std::string::npos) {
        problem = "brak nazwy serwera poczty w adresie";
        return false;
    }
    parsed.host = rest;
    address = parsed;
    return true;
}

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& problem) {
    const std::filesystem::path file = std::filesystem::u8path(path);
#ifndef _WIN32
    struct stat info {};
    // Tests the read bits for group and others: mode 0640 is refused and 0600 passes. If stat
    // itself fails, the opening below gets to report the reason.
    if (stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        problem = "plik hasła " + path +
                  " mogą czytać inni użytkownicy; hasło nie zostało użyte (chmod 600 " + path +
                  ")";
        return false;
    }
#endif
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problem = "nie można odczytać pliku hasła " + path +
                  (errno == ENOENT   ? " (nie ma takiego pliku)"
                   : errno == EACCES ? " (brak uprawnień)"
                                     : "");
        return false;
    }
    std::string line;
    std::getline(in, line);
    // Only a real read error counts here. An empty file merely sets the end and fail bits, and
    // gives an empty password with a true result.
    if (in.bad()) {
        problem = "nie można odczytać pliku hasła " + path;
        return false;
    }
    // Only the carriage return is removed. The line is not trimmed, since blanks may belong to the
    // password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back(); // written on Windows
    password = line;
    return true;
}

NotifySettings NotifySettingsFromFile(const KeyFile& file, std::vector<SettingsFault>& faults) {
    NotifySettings read;
    faults.clear();
    std::map<std::string, std::string> keys;
    // Values are trimmed once here, so the checks below and the texts quoted in faults see the
    // same string.
    for (const std::string& key : file.Keys(kNotifyGroup))
        keys[key] = std::string(Trim(*file.Get(kNotifyGroup, key)));
    const auto fault = [&](const std::string& key, const std::string& advice) {
        faults.push_back({key, keys[key], advice});
    };
    // Unknown keys are reported first, which catches misspelled names that would otherwise have no
    // effect without a word.
    for (const auto& [key, value] : keys) {
        bool known = false;
        for (const char* name : kKeys)
            known = known || key == name;
        if (!known)
            fault(key, "nieznany klucz grupy [Powiadomienia]");
    }
    // A missing key and one with an empty value look the same from here on: both keep the default
    // and cause no fault.
    const auto text = [&](const char* key) -> std::string {
        const auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    if (const std::string smtp = text("smtp"); !smtp.empty()) {
        SmtpAddress address;
        std::string why;
        if (ParseSmtpAddress(smtp, address, why))
            read.smtp = smtp;
        else
            fault("smtp", "wpisz smtp://[użytkownik@]serwer[:port] albo smtps://... (" + why + ")");
    }
    // The spelled-out default "jeśli_możliwe" is accepted without a fault, although writing the
    // settings leaves the key out instead.
    if (const std::string tls = text("smtp_tls"); !tls.empty()) {
        if (tls == "wymagane")
            read.smtpTlsRequired = true;
        else if (tls != "jeśli_możliwe")
            fault("smtp_tls", "wpisz wymagane (albo pomiń klucz: szyfrowanie, gdy serwer je ma)");
    }
    read.smtpPasswordFile = text("smtp_haslo_plik");
    if (const std::string from = text("email_od"); !from.empty()) {
        if (LooksLikeAddress(from))
            read.from = from;
        else
            fault("email_od", "wpisz adres e-mail nadawcy, np. chlodnia@apteka.pl");
    }
    if (const std::string to = text("email_do"); !to.empty()) {
        const std::vector<std::string> addresses = SplitAddresses(to);
        // The list is taken whole or not at all: one bad address leaves the recipients empty and
        // raises a fault. A value of only commas yields no address and is a fault too.
        bool all = !addresses.empty();
        for (const std::string& address : addresses)
            all = all && LooksLikeAddress(address);
        if (all)
            read.to = addresses;
        else
            fault("email_do", "wpisz adresy e-mail rozdzielone przecinkami");
    }
    if (const std::string hook = text("webhook"); !hook.empty()) {
        if (HookAddress(hook) && hook.find_first_of(" \t") == std::string::npos)
            read.webhook = hook;
        else
            fault("webhook", "wpisz adres zaczynający się od http:// albo https://");
    }
    if (const std::string format = text("webhook_format"); !format.empty()) {
        if (format == "ntfy")
            read.ntfy = true;
        else if (format != "json")
            fault("webhook_format", "wpisz json albo ntfy");
    }
    // Zero is a valid answer and turns reminders off, whereas a missing key leaves the default of
    // 30 minutes.
    if (const std::string reminder = text("przypomnienie"); !reminder.empty()) {
        double minutes = 0;
        if (ReadMinutes(reminder, minutes))
            read.reminderMinutes = minutes;
        else
            fault("przypomnienie", "wpisz liczbę minut (0: bez przypomnień)");
    }
    return read;
}

std::string WriteNotifySettingsInto(std::string_view fileText, const NotifySettings& settings,
                                    const std::set<std::string>& keep) {
    KeyFile file(fileText);
    std::string to;
    for (const std::string& address : settings.to)
        to += (to.empty() ? "" : ", ") + address;
    // An empty string here means that the key is to be removed, so defaults do not appear in the
    // file. The 30 must match the initial value of reminderMinutes, or a setting left out on
    // writing would read back as another number.
    const std::pair<const char*, std::string> values[] = {
        {"smtp", settings.smtp},
        {"smtp_tls", settings.smtpTlsRequired ? "wymagane" : ""},
        {"smtp_haslo_plik", settings.smtpPasswordFile},
        {"email_od", settings.from},
        {"email_do", to},
        {"webhook", settings.webhook},
        {"webhook_format", settings.ntfy ? "ntfy" : ""},
        {"przypomnienie", settings.reminderMinutes == 30 ? "" : MinutesText(settings.reminderMinutes)},
    };
    for (const auto& [key, value] : values) {
        // A kept key is neither set nor removed, whatever the settings say.
        if (keep.count(key))
            continue;
        if (value.empty())
            file.Remove(kNotifyGroup, key);
        else
            file.Set(kNotifyGroup, key, value);
    }
    return file.Text();
}

// Returns the first problem found, with mail before the web hook. Settings that name neither
// server nor recipients nor hook are in order.
std::string NotifySettingsProblem(const NotifySettings& settings) {
    if (settings.Mail()) {
        SmtpAddress address;
        std::string why;
        if (!ParseSmtpAddress(settings.smtp, address, why))
            return "Serwer poczty: " + why;
        if (settings.from.empty())
            return "Nadawca: wpisz adres e-mail, z którego przychodzą powiadomienia.";
        if (settings.to.empty())
            return "Odbiorcy: wpisz co najmniej jeden adres e-mail.";
    } else if (!settings.to.empty()) {
        // Recipients without a server would otherwise look like mail switched off, and nothing
        // would reach them.
        return "Serwer poczty: wpisz adres serwera, przez który pójdą wiadomości.";
    }
    if (settings.Hook() && !HookAddress(settings.webhook))
        return "Adres powiadomień HTTP: wpisz adres zaczynający się od http:// albo https://";
    return {};
}

std::string NotifySettingsNotice(const std::vector<SettingsFault>& faults,
                                 const std::string& filePath) {
    if (faults.empty())
        return {};
    std::string notice = "Ustawienia powiadomień: pominięto, czego nie można odczytać; reszta "
                         "działa.\nPlik: " +
                         filePath;
    // Each fault takes one line with the key, the text found and the advice, such as:
    // webhook_format = „xml”: wpisz json albo ntfy.
    for (const SettingsFault& fault : faults)
        notice += "\n" + fault.key + " = „" + fault.text + "”: " + fault.advice;
    return notice;
}

} // namespace dazod8o
