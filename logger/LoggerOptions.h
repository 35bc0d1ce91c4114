// The logging command's arguments, read without touching any port or file.
#pragma once

#include "alarms/AlarmSettings.h"
#include "notify/NotifySettings.h"
#include "publish/MqttMessages.h"
#include "readings/SensorNames.h"

#include <string>
#include <vector>

namespace dazod8o {

struct LoggerOptions {
    std::string port;       // "COM3", a device path, or empty: search
    int requestSeconds = 0; // 0: the device's own automatic measurements
    std::string file;       // empty: none
    std::string mqttUrl;    // empty: none
    MqttTarget mqtt;
    bool passwordInUrl = false; // the address carried a password (seen by every user)
    std::string passwordFile;   // --haslo-plik: the broker's password on its first line
    bool homeAssistant = false;
    int durationSeconds = 0; // 0: until stopped
    bool quiet = false;
    std::string name;         // --nazwa: the device's name in topics; empty: the port's
    std::string settingsFile; // --ustawienia
    SensorNames sensorNames;  // from the settings file's [Czujniki]
    bool waitForPort = false; // --czekaj: a thermometer not there at start is waited for
    // The settings file's [Alarmy], read as the window reads its own; what
    // did not read is in the notice (empty when all read), and keeps its
    // default.
    AlarmSettings alarms;
    std::string alarmsNotice;
    std::string alarmLog; // --dziennik-alarmow; empty: beside --plik
    std::string auditLog; // --dziennik; empty: beside --plik
    // The settings file's [Powiadomienia], read the same way.
    NotifySettings notify;
    std::string notifyNotice;
    bool testNotifications = false; // --proba-powiadomien
};

// Where the alarm log goes: --dziennik-alarmow, else beside --plik
// ("pomiary.csv" gives "pomiary-alarmy.csv"); empty when neither is given.
std::string AlarmLogOf(const LoggerOptions& options);
// The audit trail: --dziennik, else beside --plik ("pomiary.csv" gives
// "pomiary-dziennik.csv"); empty: none is kept.
std::string AuditLogOf(const LoggerOptions& options);

// The settings file's group of options; its keys are the long options'
// names ("haslo_plik" for --haslo-plik), flags given as tak/nie or 1/0.
constexpr const char* kLoggerSettingsGroup = "Rejestrator";

enum class LoggerCommand { Run, Help, Version, Bad };

// Where waiting notifications are kept: beside --plik ("pomiary.csv" gives
// "pomiary-powiadomienia"), else beside the alarm log, else in the system's
// temporary folder.
std::string NotifyQueueOf(const LoggerOptions& options);

// Reads the arguments after the program's name, and the settings file that
// --ustawienia names (the arguments override it); for Bad, `problem` says
// why in Polish (an address shown with its password as "***"; for the file,
// naming it and the key). An address with a password in the file is refused.
LoggerCommand ParseLoggerArguments(const std::vector<std::string>& arguments,
                                   LoggerOptions& options, std::string& problem);

// The environment variable that may hold the broker's password.
constexpr const char* kPasswordVariable = "DAZOD8O_MQTT_HASLO";

// Gives options.mqtt its password: the first line of --haslo-plik (an empty
// one gives none), else the address's own, else `environment` (the
// variable's value, or null). Nothing without --mqtt. False, with a Polish
// reason, when the file cannot be read, when the file and the address both
// give one, or when a password has no user to go with.
bool TakeMqttPassword(LoggerOptions& options, const char* environment, std::string& problem);

// Overwrites with "*", in place, the password of every broker address among
// the program's arguments, so that ps and /proc/PID/cmdline no longer show
// it. True when there was one.
bool HideMqttPasswords(int argc, char** argv);

// Why `file` cannot be what --plik appends to (Polish): it exists and is not
// a regular file (a FIFO, a device, a folder). Empty when it can.
std::string LogFileProblem(const std::string& file);

// The text of --help.
std::string LoggerHelpText();

// A port argument: "COM<n>" (any case) gives n; anything else is a path and
// gives 0.
int ComPortNumber(const std::string& port);

// The name a port goes by in topics and messages: "COM3", "ttyUSB0".
std::string PortDisplayName(const std::string& port);

// Whether a file name asks for CSV (".csv", any case); otherwise the
// measurement file format.
bool IsCsvFileName(const std::string& file);

} // namespace dazod8o
