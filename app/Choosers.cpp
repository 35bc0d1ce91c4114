/*
 * Asks for a folder or a file, through a replacement function if one has been set and otherwise
 * through the wxWidgets dialog.
 */
#include "app/Choosers.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

namespace dazod8o {

namespace {
// Shared by the whole program; a chooser set here answers every later request until it is
// replaced.
FolderChooser folderChooser;
FileChooser fileChooser;
} // namespace

Choice ChooseFolder(const FolderRequest& request) {
    if (folderChooser)
        return folderChooser(request);
    wxDirDialog dialog(request.parent, request.message, request.defaultPath, request.style);
    Choice choice;
    // The path is filled in only after OK, so callers should look at confirmed first.
    choice.confirmed = dialog.ShowModal() == wxID_OK;
    if (choice.confirmed)
        choice.path = dialog.GetPath();
    return choice;
}

Choice ChooseFile(const FileRequest& request) {
    if (fileChooser)
        return fileChooser(request);
    wxFileDialog dialog(request.parent, request.message, request.defaultDir, request.defaultFile,
                        request.wildcard, request.style);
    Choice choice;
    choice.confirmed = dialog.ShowModal() == wxID_OK;
    if (choice.confirmed)
        choice.path = dialog.GetPath();
    return choice;
}

void SetFolderChooser(FolderChooser chooser) {
    folderChooser = std::move(chooser);
}

void SetFileChooser(FileChooser chooser) {
    fileChooser = std::move(chooser);
}

} // namespace dazod8o
