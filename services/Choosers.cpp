/*
 * Each chooser hands the request to an installed function if there is one and otherwise runs a
 * modal wxWidgets dialog; both ways end in the same Choice. The helpers after them serve whoever
 * then opens the chosen file: one converts the path, one asks before replacing, one reports a
 * failure through ShowBox().
 */
#include "services/Choosers.h"

#include "services/Boxes.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

namespace dazod8o {

namespace {
// An empty std::function tests as false, which is how both choosers know to show the real dialog.
FolderChooser folderChooser;
FileChooser fileChooser;
} // namespace

Choice ChooseFolder(const FolderRequest& request) {
    if (folderChooser)
        return folderChooser(request);
    // The message is the dialog's title, a single line: a line break would
    // show as a box.
    wxString title = request.message;
    title.Replace(wxT("\n"), wxT(" "));
    wxDirDialog dialog(request.parent, title, request.defaultPath, request.style);
    // After a cancel `path` stays empty, so callers have to test `confirmed` before they use it.
    Choice choice;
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
    if (choice.confirmed) {
        choice.path = dialog.GetPath();
        choice.filterIndex = dialog.GetFilterIndex();
    }
    return choice;
}

std::filesystem::path FileSystemPath(const wxString& path) {
#ifdef _WIN32
    // Wide characters go in unconverted; a narrow string would pass through the code page and
    // could lose letters.
    return std::filesystem::path(path.wc_str());
#else
    return std::filesystem::path(std::string(path.fn_str()));
#endif
}

bool MayReplace(const wxFileName& name) {
    // FileExists() is true for files only, so a folder of that name raises no question here.
    if (!name.FileExists())
        return true;
    return AskYesNo(
        wxString::Format(wxString::FromUTF8("Plik '%s' już istnieje, naprawdę chcesz go zastąpić?"),
                         name.GetFullPath()),
        wxString::FromUTF8("Potwierdź"), wxICON_WARNING);
}

void FileErrorBox(const wxString& what, const wxString& path, const wxString& reason) {
    ShowBox(what + wxT("\n") + path + (reason.empty() ? wxString() : wxT("\n") + reason),
            wxString::FromUTF8("BŁĄD"), wxOK | wxICON_ERROR);
}

void SetFolderChooser(FolderChooser chooser) {
    folderChooser = std::move(chooser);
}

void SetFileChooser(FileChooser chooser) {
    fileChooser = std::move(chooser);
}

} // namespace dazod8o
