/*
 * Locates, reads and writes the configuration file as a whole; whoever changes one group reads the
 * text, edits it and writes everything back.
 */
#include "services/ProgramConfig.h"

#include "base/FileReplace.h"
#include "recording/Recorder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace dazod8o {

fs::path ProgramConfigPath() {
#ifdef _WIN32
    return DefaultRecordingFolder().parent_path() / L"dazod8o.ini";
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    // Only an absolute path counts: "conf" is passed over for HOME.
    if (config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".config";
    else
        base = fs::temp_directory_path();
    return base / "dazod8o" / "dazod8o.conf";
#endif
}

KeyFile ReadProgramConfig() {
    std::ifstream in(ProgramConfigPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return KeyFile(text.str());
}

bool WriteProgramConfig(const KeyFile& file) {
    const fs::path path = ProgramConfigPath();
    std::error_code made;
    // The error code only keeps this from throwing; the result rests on the write.
    fs::create_directories(path.parent_path(), made);
    return ReplaceFileContent(path, file.Text());
}

} // namespace dazod8o
