/*
 * Turns one piece of alarm news into the texts that leave the program: a Polish subject and body,
 * a complete MIME message around them, or JSON for a web hook. Mail takes two steps, as
 * ComposeAlarmText writes plain UTF-8 with bare line feeds and MailMessageText then encodes it for
 * SMTP. HookJson works from the same news directly and shares the sensor wording and the time
 * format with the mail. The functions keep no state and send nothing.
 */
#include "notify/NotifyMessages.h"

#include "publish/MqttMessages.h"
#include "readings/ReceiptText.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace dazod8o {

namespace {

// Tenths as a Pole reads them: "9,1", "-18,5".
std::string PolishTenths(int tenths) {
    // TenthsText writes a decimal point, which HookJson needs for its JSON numbers, so the comma
    // is put in only here, for text that people read.
    std::string text = TenthsText(tenths);
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text;
}

std::string SensorWord(const AlarmEvent& alarm) {
    // Sensors are counted from 0 inside and from 1 in texts, so index 0 becomes "T1". A negative
    // index stands for no single sensor and gives an empty string.
    return alarm.sensor >= 0 ? "T" + std::to_string(alarm.sensor + 1) : std::string();
}

// "zamrażarka (T1)", or "T1" without a name; "termometr" for the silence.
std::string SensorNamed(const AlarmEvent& alarm, const SensorNames& names) {
    // This must come before the name lookup, because a negative number is no sensor's index.
    if (alarm.sensor < 0)
        return "termometr";
    const std::string& name = names.Name(alarm.sensor);
    return name.empty() ? SensorWord(alarm) : name + " (" + SensorWord(alarm) + ")";
}

// "9,1 °C, górna granica 8,0 °C", "brak odczytu", "termometr milczy".
std::string WhatItIs(const AlarmEvent& alarm) {
    switch (alarm.kind) {
    case AlarmKind::High:
    case AlarmKind::Low:
        // Value and limit are both optional. Without a value the text starts at the kind's
        // wording, and without a limit it ends there.
        return (alarm.value ? PolishTenths(*alarm.value) + " °C, " : std::string()) +
               AlarmKindText(alarm.kind) +
               (alarm.limit ? " " + PolishTenths(*alarm.limit) + " °C" : std::string());
    case AlarmKind::NoValue:
        return "brak odczytu";
    case AlarmKind::Silent:
        return alarm.linkLost ? "termometr milczy (port niedostępny)" : "termometr milczy";
    }
    return {};
}

const char* Base64Alphabet() {
    return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64(std::string_view bytes) {
    std::string out;
    const char* alphabet = Base64Alphabet();
    std::size_t i = 0;
    // Written as i + 2 < size rather than i < size - 2, because the size is unsigned and the
    // subtraction would wrap for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter where char is signed: a UTF-8 byte such as 0xC5 would otherwise be
        // negative and set the bits above its own. Three bytes make 24 bits, read as four 6-bit
        // indexes: "Man" is 0x4D616E, giving 19, 22, 5, 46, that is "TWFu".
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes are left over. The missing bits are zero and "=" fills the group to four
    // characters: "M" gives "TQ==" and "Ma" gives "TWE=". Empty input skips both parts and gives
    // an empty string.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// "Mon, 04 Jan 2027 22:01:47 +0100", the time as it was where it happened.
std::string MailDate(const ReceiptTime& time) {
    // The offset is added before the UTC conversion, so the fields come out as the wall clock of
    // the place where it happened, whatever zone this machine is set to. An offset of 60 minutes
    // adds 3600 seconds.
    const std::time_t local = static_cast<std::time_t>(time.unixMs / 1000) +
                              static_cast<std::time_t>(time.utcOffsetMinutes) * 60;
    std::tm civil{};
#ifdef _WIN32
    gmtime_s(&civil, &local);
#else
    gmtime_r(&local, &civil);
#endif
    // Mail dates need English names, so they are fixed here instead of coming from a locale. The
    // order follows tm_wday and tm_mon, which both count from 0, starting at Sunday and January.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The sign is printed apart from the digits, so the division works on the absolute value: -90
    // minutes gives "-0130".
    const int offset = std::abs(time.utcOffsetMinutes);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d",
                  kDays[civil.tm_wday], civil.tm_mday, kMonths[civil.tm_mon],
                  civil.tm_year + 1900, civil.tm_hour, civil.tm_min, civil.tm_sec,
                  time.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

// "2027-01-04T22:01:47+01:00": the time, to the second, with its zone.
std::string IsoSeconds(const ReceiptTime& time) {
    std::string iso = ReceiptIsoText(time);
    // The date and time up to the seconds take 19 characters, so the search starts just behind
    // them. The point and the three characters after it go, and the zone that follows stays.
    if (const std::size_t point = iso.find('.', 19); point != std::string::npos)
        iso.erase(point, 4);
    return iso;
}

} // namespace

// Builds the subject from the kind of news and the body line by line. Lines end in a bare "\n",
// which MailMessageText relies on when it makes CRLF of them.
NotifyText ComposeAlarmText(const AlarmNews& news, const NotifyContext& context) {
    const AlarmEvent& alarm = news.alarm;
    const std::string sensor = SensorNamed(alarm, context.names);
    NotifyText text;
    const std::string what = sensor + " " + WhatItIs(alarm);
    switch (news.what) {
    case AlarmNews::What::Start:
        text.subject = "Alarm: " + what;
        break;
    case AlarmNews::What::End:
        text.subject = "Koniec alarmu: " + what +
                       (alarm.ending.empty() ? std::string() : " (" + alarm.ending + ")");
        break;
    case AlarmNews::What::LimitChanged:
        text.subject = "Alarm trwa przy nowej granicy: " + what;
        break;
    case AlarmNews::What::Reminder:
        text.subject = "Przypomnienie: alarm trwa: " + what;
        break;
    case AlarmNews::What::Acknowledged:
        // An acknowledgement names the person and the kind of alarm but not the value or limit.
        // The body still gives those when they are present.
        text.subject = "Alarm przyjęty do wiadomości: " + sensor + ", " +
                       AlarmKindText(alarm.kind) + " (" + news.who + ")";
        break;
    case AlarmNews::What::Test:
        text.subject = "Próba powiadomień Dazod8O";
        break;
    }

    std::string& body = text.body;
    body += "Urządzenie: " + (context.device.empty() ? std::string("-") : context.device) + "\n";
    // A test concerns no real alarm, so the event's fields are left out of the body, whatever they
    // hold.
    if (news.what == AlarmNews::What::Test) {
        body += "To próbna wiadomość: powiadomienia o alarmach dochodzą pod ten adres.\n";
    } else {
        body += "Czujnik: " + (alarm.sensor >= 0 ? sensor : std::string("- (termometr)")) + "\n";
        body += "Rodzaj: " + std::string(AlarmKindText(alarm.kind)) + "\n";
        if (alarm.value)
            body += "Wartość: " + PolishTenths(*alarm.value) + " °C\n";
        if (alarm.limit)
            body += "Granica: " + PolishTenths(*alarm.limit) + " °C\n";
        body += "Zdarzenie: " + AlarmNewsText(news) + "\n";
        if (news.what == AlarmNews::What::Acknowledged) {
            body += "Przyjął: " + news.who + "\n";
            if (!news.comment.empty())
                body += "Komentarz: " + news.comment + "\n";
        }
    }
    body += "Czas: " + IsoSeconds(news.time) + "\n";
    // "-- " with its trailing blank is the customary line before a mail signature, so the blank
    // must stay. The version macro has to be a string literal, since it is joined to its
    // neighbours at compile time.
    body += "\n-- \nDazod8O " DAZOD8O_VERSION "\n";
    return text;
}

std::string EncodedHeaderText(std::string_view utf8) {
    bool plain = true;
    for (char c : utf8)
        plain = plain && c >= 0x20 && c < 0x7F && c != '=' && c != '?';
    if (plain && utf8.size() <= 998)
        return std::string(utf8);
    // "=?UTF-8?B?" and "?=" take 12 of a word's 75 characters: 63 of base64
    // carry 45 bytes; a word ends before a character that would not fit.
    std::string words;
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::size_t end = at;
        while (end < utf8.size()) {
            // Continuation bytes have the form 10xxxxxx, so next lands behind one whole character.
            // With 44 bytes taken, a two-byte "ż" would make 46 and therefore opens the next word.
            std::size_t next = end + 1;
            while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
                ++next;
            if (next - at > 45)
                break;
            end = next;
        }
        if (end == at)
            end = at + 1; // not UTF-8: cut anywhere rather than loop
        // A line break followed by a blank continues the header. Mail readers drop the blank
        // between neighbouring encoded words, so it does not show up in the subject.
        if (!words.empty())
            words += "\r\n ";
        // 45 bytes become 60 base64 characters, 72 with the frame. The next multiple of three, 48
        // bytes, would make 76 and pass the limit of 75.
        words += "=?UTF-8?B?" + Base64(utf8.substr(at, end - at)) + "?=";
        at = end;
    }
    return words;
}

// Addresses go into the headers as they are, without encoding. The message id is expected without
// angle brackets, since they are added here.
std::string MailMessageText(const NotifyText& text, const std::string& from,
                            const std::vector<std::string>& to, const ReceiptTime& date,
                            const std::string& messageId) {
    std::string recipients;
    for (const std::string& address : to)
        recipients += (recipients.empty() ? "" : ", ") + address;
    std::string message;
    message += "From: " + from + "\r\n";
    message += "To: " + recipients + "\r\n";
    message += "Subject: " + EncodedHeaderText(text.subject) + "\r\n";
    message += "Date: " + MailDate(date) + "\r\n";
    message += "Message-ID: <" + messageId + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += "Content-Transfer-Encoding: base64\r\n";
    message += "X-Mailer: Dazod8O " DAZOD8O_VERSION "\r\n";
    message += "\r\n";
    // MIME text has CRLF line ends, and the change must precede the encoding because base64 hides
    // the line breaks from everything on the way.
    std::string body;
    for (char c : text.body) {
        if (c == '\n')
            body += "\r\n";
        else
            body += c;
    }
    const std::string encoded = Base64(body);
    // 76 characters is MIME's longest base64 line. The last piece may be shorter, and an empty
    // body adds no line.
    for (std::size_t at = 0; at < encoded.size(); at += 76)
        message += encoded.substr(at, 76) + "\r\n";
    return message;
}

// Receivers of the hook match on these words. HookJson writes them between quotes without
// escaping, so they must stay free of quotes and backslashes.
const char* HookEventName(const AlarmNews& news) {
    switch (news.what) {
    case AlarmNews::What::Start:
        return "poczatek";
    case AlarmNews::What::End:
        return "koniec";
    case AlarmNews::What::LimitChanged:
        return "zmiana_granicy";
    case AlarmNews::What::Reminder:
        return "przypomnienie";
    case AlarmNews::What::Acknowledged:
        return "potwierdzenie";
    case AlarmNews::What::Test:
        return "proba";
    }
    return "";
}

std::string HookJson(const AlarmNews& news, const NotifyContext& context) {
    const AlarmEvent& alarm = news.alarm;
    const auto number = [](const std::optional<int>& tenths) {
        return tenths ? TenthsText(*tenths) : std::string("null");
    };
    // A test keeps the usual keys but sends null for sensor, name, value, limit and kind, so a
    // receiver finds the same shape.
    const bool test = news.what == AlarmNews::What::Test;
    std::string json = "{\"urzadzenie\":";
    AppendUtf8JsonString(context.device, json);
    json += ",\"czujnik\":";
    if (alarm.sensor >= 0 && !test)
        AppendUtf8JsonString(SensorWord(alarm), json);
    else
        json += "null";
    json += ",\"nazwa\":";
    if (alarm.sensor >= 0 && !test && !context.names.Name(alarm.sensor).empty())
        AppendUtf8JsonString(context.names.Name(alarm.sensor), json);
    else
        json += "null";
    json += ",\"wartosc\":" + (test ? std::string("null") : number(alarm.value));
    json += ",\"granica\":" + (test ? std::string("null") : number(alarm.limit));
    json += ",\"rodzaj\":";
    if (test)
        json += "null";
    else
        AppendUtf8JsonString(AlarmKindText(alarm.kind), json);
    json += ",\"zdarzenie\":\"" + std::string(HookEventName(news)) + "\"";
    // The key for the reason is present only at an alarm's end that has one; otherwise it is
    // absent rather than null.
    if (!alarm.ending.empty() && news.what == AlarmNews::What::End) {
        json += ",\"powod\":";
        AppendUtf8JsonString(alarm.ending, json);
    }
    // Unlike the mail body, the JSON carries the comment even when it is empty.
    if (news.what == AlarmNews::What::Acknowledged) {
        json += ",\"kto\":";
        AppendUtf8JsonString(news.who, json);
        json += ",\"komentarz\":";
        AppendUtf8JsonString(news.comment, json);
    }
    json += ",\"czas\":";
    AppendUtf8JsonString(IsoSeconds(news.time), json);
    json += "}";
    return json;
}

} // namespace dazod8o
