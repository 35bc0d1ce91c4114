// Answers the folder and file choosers in place of a user; records what
// they were asked.
#pragma once

#include "GuiHost.h"
#include "toolkit/Choosers.h"

#include <vector>

class ScriptedChoosers {
public:
    ScriptedChoosers() {
        dazod8o::SetFolderChooser([this](const dazod8o::FolderRequest& request) {
            folderAsked.push_back(request);
            RunFor(20); // a real chooser runs the window's events while it is open
            return folderAnswer;
        });
        dazod8o::SetFileChooser([this](const dazod8o::FileRequest& request) {
            fileAsked.push_back(request);
            RunFor(20);
            return fileAnswer;
        });
    }
    ~ScriptedChoosers() {
        dazod8o::SetFolderChooser({});
        dazod8o::SetFileChooser({});
    }
    dazod8o::Choice folderAnswer, fileAnswer;
    std::vector<dazod8o::FolderRequest> folderAsked;
    std::vector<dazod8o::FileRequest> fileAsked;
};
