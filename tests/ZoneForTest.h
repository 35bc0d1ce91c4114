// This process's time zone set for a test and put back after it: the
// readers of files without a zone resolve their times in it.
#pragma once

#ifndef _WIN32
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace dazod8o::testing_support {

class ZoneForTest {
public:
    explicit ZoneForTest(const char* zone) {
        if (const char* was = std::getenv("TZ"))
            was_ = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneForTest() {
        if (was_)
            setenv("TZ", was_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneForTest(const ZoneForTest&) = delete;
    ZoneForTest& operator=(const ZoneForTest&) = delete;

private:
    std::optional<std::string> was_;
};

// Warsaw's zone by its rule, which needs no time-zone database, and by its
// name where the database is installed.
inline std::vector<const char*> WarsawZones() {
    std::vector<const char*> zones{"CET-1CEST,M3.5.0,M10.5.0/3"};
    if (std::FILE* file = std::fopen("/usr/share/zoneinfo/Europe/Warsaw", "rb")) {
        std::fclose(file);
        zones.push_back("Europe/Warsaw");
    }
    return zones;
}

} // namespace dazod8o::testing_support
#endif
