// What an alarm's notification says: an e-mail's subject and body, the
// whole message as an SMTP server takes it, and a web hook's JSON or ntfy
// text. Every message names the device, the sensor's number and name, the
// value, the limit, the kind and the time with its zone. UTF-8 throughout.
#pragma once

#include "alarms/AlarmKeeper.h"
#include "readings/SensorNames.h"

#include <string>
#include <string_view>
#include <vector>

namespace dazod8o {

// Who is telling: the device's name as publishing keeps it, and the
// sensors' names.
struct NotifyContext {
    std::string device;
    SensorNames names;
};

struct NotifyText {
    std::string subject; // "Alarm: zamrażarka (T1) 9,1 °C, górna granica 8,0 °C"
    std::string body;    // lines of "what: value", and the program's name
};
NotifyText ComposeAlarmText(const AlarmNews& news, const NotifyContext& context);

// An e-mail whole: From, To, Subject (RFC 2047, in words short enough for
// any server), Date, Message-ID, MIME headers, and the body in base64 lines.
std::string MailMessageText(const NotifyText& text, const std::string& from,
                            const std::vector<std::string>& to, const ReceiptTime& date,
                            const std::string& messageId);
// A header's UTF-8 text as encoded words: ASCII without specials as it is,
// else "=?UTF-8?B?...?=" words of at most 75 characters, never splitting a
// character.
std::string EncodedHeaderText(std::string_view utf8);

// {"urzadzenie", "czujnik": "T1", "nazwa", "wartosc": 21.5, "granica": 5.0,
//  "rodzaj", "zdarzenie", "czas"} (and "kto", "komentarz" for an
// acknowledgement); null where there is no value.
std::string HookJson(const AlarmNews& news, const NotifyContext& context);
// "poczatek", "koniec", "przypomnienie", "potwierdzenie", "zmiana_granicy",
// "proba".
const char* HookEventName(const AlarmNews& news);

} // namespace dazod8o
