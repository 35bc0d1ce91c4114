// Real servers for notifications on 127.0.0.1 at free ports: Debian's
// aiosmtpd for e-mail and Python's http.server for web hooks, each keeping
// every message it takes as a file, and able to go away and come back.
#pragma once

#include "BrokerSupport.h"

#include <algorithm>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dazod8o::testing_support {

class PythonServer {
public:
    // `script`: a Python program that serves 127.0.0.1 at argv[1] and keeps
    // each message as a file in argv[2].
    PythonServer(std::string script, const std::filesystem::path& folder, std::string name)
        : folder_(folder / name), port_(FreeTcpPort()) {
        std::filesystem::create_directories(folder_ / "taken");
        script_ = folder_ / "server.py";
        std::ofstream(script_) << script;
    }
    ~PythonServer() { Stop(); }
    bool Start() {
        if (pid_ > 0)
            return true;
        const std::string program = "/usr/bin/python3";
        const std::string port = std::to_string(port_);
        const std::string taken = (folder_ / "taken").string();
        const std::string log = (folder_ / "server.log").string();
        const std::string script = script_.string();
        pid_ = fork();
        if (pid_ == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(out, 1);
            dup2(out, 2);
            execl(program.c_str(), program.c_str(), script.c_str(), port.c_str(), taken.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (TcpPortAnswers(port_))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int Port() const { return port_; }
    // What it took, oldest first.
    std::vector<std::string> Taken() const {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / "taken", error))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> taken;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            taken.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return taken;
    }
    std::filesystem::path Folder() const { return folder_; }

private:
    std::filesystem::path folder_, script_;
    int port_;
    pid_t pid_ = -1;
};

// An SMTP server (aiosmtpd); each message whole, as the client sent it.
inline const char* const kSmtpServerScript = R"(
import asyncio, os, sys
from aiosmtpd.controller import Controller
class Keep:
    count = len(os.listdir(sys.argv[2])) # a server back again adds to what was taken
    async def handle_DATA(self, server, session, envelope):
        Keep.count += 1
        path = os.path.join(sys.argv[2], '%05d.eml' % Keep.count)
        with open(path + '.part', 'wb') as f:
            f.write(b'X-Envelope-To: ' + ','.join(envelope.rcpt_tos).encode() + b'\r\n')
            f.write(envelope.original_content)
        os.rename(path + '.part', path)
        return '250 OK zapisano ' + str(Keep.count)
controller = Controller(Keep(), hostname='127.0.0.1', port=int(sys.argv[1]))
controller.start()
import time
while True:
    time.sleep(3600)
)";

// An HTTP server; each POST as its headers, a blank line and its body.
inline const char* const kHookServerScript = R"(
import os, sys
from http.server import HTTPServer, BaseHTTPRequestHandler
count = [len(os.listdir(sys.argv[2]))] # a server back again adds to what was taken
class Keep(BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        count[0] += 1
        path = os.path.join(sys.argv[2], '%05d.txt' % count[0])
        with open(path + '.part', 'wb') as f:
            f.write(str(self.headers).encode() + b'\r\n' + body)
        os.rename(path + '.part', path)
        self.send_response(200)
        self.end_headers()
        self.wfile.write(b'ok')
    def log_message(self, *args):
        pass
HTTPServer(('127.0.0.1', int(sys.argv[1])), Keep).serve_forever()
)";

// A message's subject and body as a mail reader shows them (Python's email
// module decodes the RFC 2047 words and the base64 body).
inline std::pair<std::string, std::string> DecodedMail(const std::string& message,
                                                      const std::filesystem::path& folder) {
    const std::filesystem::path in = folder / "decode.eml", out = folder / "decoded.txt";
    std::ofstream(in, std::ios::binary) << message;
    const std::string command =
        "/usr/bin/python3 -c \"import email,sys\n"
        "from email.header import decode_header, make_header\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
        "open(sys.argv[2], 'w', encoding='utf-8').write(str(make_header(decode_header(m['Subject'])))"
        " + '\\n' + m.get_payload(decode=True).decode('utf-8'))\" '" +
        in.string() + "' '" + out.string() + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream decoded(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(decoded)),
                           std::istreambuf_iterator<char>());
    const std::size_t line = text.find('\n');
    return {text.substr(0, line), line == std::string::npos ? "" : text.substr(line + 1)};
}

} // namespace dazod8o::testing_support
