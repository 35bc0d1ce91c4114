// Folder and file choosers. The program shows the toolkit's dialogs; tests
// install their own answers, because a native dialog cannot be answered with
// a path from outside.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>
#include <wx/filename.h>
#include <wx/string.h>

class wxWindow;

namespace dazod8o {

struct FolderRequest {
    wxWindow* parent;
    wxString message;
    wxString defaultPath;
    long style;
};

struct FileRequest {
    wxWindow* parent;
    wxString message;
    wxString defaultDir;
    wxString defaultFile;
    wxString wildcard;
    long style;
};

// `confirmed` is false when the user cancelled; `path` is the full path chosen.
struct Choice {
    bool confirmed = false;
    wxString path;
    int filterIndex = 0; // the file type selected in the wildcard
};

using FolderChooser = std::function<Choice(const FolderRequest&)>;
using FileChooser = std::function<Choice(const FileRequest&)>;

Choice ChooseFolder(const FolderRequest& request);
Choice ChooseFile(const FileRequest& request);

// The name in a save dialog when the user picks the type whose extension is
// `extension`: an extension of one of the dialog's types (`typeExtensions`)
// is replaced, a name without one gets it, any other extension stays.
wxString NameForType(const wxString& name, const wxString& extension,
                     const std::vector<wxString>& typeExtensions);
// The extension of each type of a wildcard ("a (*.txt)|*.txt|b|*.csv"):
// "txt", "csv"; empty where a type has none of its own.
std::vector<wxString> WildcardExtensions(const wxString& wildcard);

// A path the dialogs gave, as the file functions take it: in the system's
// file-name encoding (UTF-16 on Windows).
std::filesystem::path FileSystemPath(const wxString& path);

// The file dialog asks before it returns an existing name; a name that got
// its extension afterwards is asked about in the same words. True when the
// file does not exist or the user answered Yes.
bool MayReplace(const wxFileName& name);
// A save dialog for files of one type: the name chosen, with `extension`
// given to a name without one (and asked about as MayReplace does); nullopt
// when the user cancelled or would not replace. `lastFolder` gets the folder
// of a confirmed dialog.
std::optional<wxFileName> ChooseSaveName(const FileRequest& request, const wxString& extension,
                                         wxString& lastFolder);
// The error box of a file operation: what failed, and the file.
// `reason`, when given, says why on a line of its own after the path.
void FileErrorBox(const wxString& what, const wxString& path, const wxString& reason = wxString());

// An empty function restores the real dialogs.
void SetFolderChooser(FolderChooser chooser);
void SetFileChooser(FileChooser chooser);

} // namespace dazod8o
