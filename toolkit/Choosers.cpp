/*
 * Asks the user for folders and files, either through the toolkit's dialogs or through a
 * replacement function when one is installed. ChooseSaveName builds on ChooseFile: it completes a
 * missing extension and has MayReplace ask about the name that results. Under GTK a save dialog
 * also gets a signal handler, which uses WildcardExtensions and NameForType to keep the typed name
 * in step with the selected type. The replacement functions are plain globals without a lock, so
 * they belong to the thread that opens the dialogs.
 */
#include "toolkit/Choosers.h"

#include "toolkit/Boxes.h"
#include "toolkit/GtkFunctions.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>

namespace dazod8o {

namespace {
FolderChooser folderChooser;
FileChooser fileChooser;

#ifdef __WXGTK__
// GTK's file chooser keeps the typed name when the type changes, and its
// replace question then names a file that is not the one written. The
// dialog's name follows the type here. GTK is in the process already (the
// toolkit is built on it); its functions are looked up rather than linked,
// so the build needs no GTK headers.
struct GtkSList {
    // Laid out like the start of GLib's own list node, since the handler walks a list that GTK
    // made.
    void* data;
    GtkSList* next;
};
struct GtkChooser {
    void* (*getFilter)(void*);
    GtkSList* (*listFilters)(void*);
    char* (*getName)(void*);
    void (*setName)(void*, const char*);
    void (*freeList)(GtkSList*);
    void (*freeText)(void*);
    unsigned long (*connect)(void*, const char*, void (*)(), void*, void (*)(void*, void*), int);
    std::vector<wxString> extensions;

    // The pointers are usable only after this has returned true. One missing function gives false,
    // and the dialog then simply runs without the renaming.
    bool Load() {
        getFilter = GtkFunction<decltype(getFilter)>("gtk_file_chooser_get_filter");
        listFilters = GtkFunction<decltype(listFilters)>("gtk_file_chooser_list_filters");
        getName = GtkFunction<decltype(getName)>("gtk_file_chooser_get_current_name");
        setName = GtkFunction<decltype(setName)>("gtk_file_chooser_set_current_name");
        freeList = GtkFunction<decltype(freeList)>("g_slist_free");
        freeText = GtkFunction<decltype(freeText)>("g_free");
        connect = GtkFunction<decltype(connect)>("g_signal_connect_data");
        return getFilter && listFilters && getName && setName && freeList && freeText && connect;
    }
};

// Finds the position of the selected filter in the chooser's list and uses it as an index into the
// extensions, which works because both follow the order of the wildcard. If the filter is not in
// the list, the index ends up as the list's length and the range check below stops the renaming.
void OnFilterChanged(void* chooser, void* /*property*/, void* data) {
    const GtkChooser& gtk = *static_cast<const GtkChooser*>(data);
    void* filter = gtk.getFilter(chooser);
    GtkSList* filters = gtk.listFilters(chooser);
    int index = 0;
    for (GtkSList* item = filters; item && item->data != filter; item = item->next)
        ++index;
    // Only the list nodes are the caller's to free; the filters still belong to the chooser. The
    // name fetched next is the caller's copy and is freed once converted.
    gtk.freeList(filters);
    char* typed = gtk.getName(chooser);
    if (!typed)
        return;
    const wxString name = wxString::FromUTF8(typed);
    gtk.freeText(typed);
    if (index < 0 || index >= static_cast<int>(gtk.extensions.size()) ||
        gtk.extensions[index].empty())
        return;
    const wxString renamed = NameForType(name, gtk.extensions[index], gtk.extensions);
    // An unchanged name is not set again, which leaves the user's text field alone.
    if (renamed != name)
        gtk.setName(chooser, renamed.utf8_str());
}
#endif
} // namespace

// With the types "txt" and "csv" and `extension` "csv", "pomiar" and "pomiar.TXT" both become
// "pomiar.csv", while "pomiar.v2" stays, because "v2" is not the extension of a type. An empty
// name stays empty rather than turning into a bare extension.
wxString NameForType(const wxString& name, const wxString& extension,
                     const std::vector<wxString>& typeExtensions) {
    if (name.empty())
        return name;
    wxFileName file(name);
    if (!file.HasExt()) {
        file.SetExt(extension);
        return file.GetFullName();
    }
    for (const wxString& known : typeExtensions)
        if (!known.empty() && file.GetExt().IsSameAs(known, false)) {
            file.SetExt(extension);
            return file.GetFullName();
        }
    return name;
}

std::vector<wxString> WildcardExtensions(const wxString& wildcard) {
    std::vector<wxString> extensions;
    // Empty parts are kept as tokens, otherwise an empty description would shift the pairs of
    // description and pattern.
    wxStringTokenizer parts(wildcard, wxT("|"), wxTOKEN_RET_EMPTY_ALL);
    while (parts.HasMoreTokens()) {
        parts.GetNextToken(); // the description
        const wxString pattern = parts.GetNextToken();
        wxString extension;
        // A type with several patterns, such as "*.txt;*.csv", or with "*.*" has no single
        // extension. It still gets an empty entry, so that positions in the result match the
        // filter index.
        if (pattern.StartsWith(wxT("*.")) && !pattern.Contains(wxT(";")) &&
            !pattern.Contains(wxT("*.*")))
            extension = pattern.Mid(2);
        extensions.push_back(extension);
    }
    return extensions;
}

Choice ChooseFolder(const FolderRequest& request) {
    if (folderChooser)
        return folderChooser(request);
    // The message is the dialog's title, a single line: a line break would
    // show as a box.
    wxString title = request.message;
    title.Replace(wxT("\n"), wxT(" "));
    wxDirDialog dialog(request.parent, title, request.defaultPath, request.style);
    Choice choice;
    choice.confirmed = dialog.ShowModal() == wxID_OK;
    if (choice.confirmed)
        choice.path = dialog.GetPath();
    return choice;
}

Choice ChooseFile(const FileRequest& request) {
    if (fileChooser)
        return fileChooser(request);
#ifdef __WXGTK__
    GtkChooser gtk; // outlives the dialog and so its handler
#endif
    wxFileDialog dialog(request.parent, request.message, request.defaultDir, request.defaultFile,
                        request.wildcard, request.style);
#ifdef __WXGTK__
    // Only a save dialog has a typed name to adjust. The extensions are filled before the handler
    // is connected, because the handler reads them through the pointer to `gtk`.
    if ((request.style & wxFD_SAVE) && dialog.GetHandle() && gtk.Load()) {
        gtk.extensions = WildcardExtensions(request.wildcard);
        gtk.connect(dialog.GetHandle(), "notify::filter",
                    reinterpret_cast<void (*)()>(&OnFilterChanged), &gtk, nullptr, 0);
    }
#endif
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
    return std::filesystem::path(path.wc_str());
#else
    return std::filesystem::path(std::string(path.fn_str()));
#endif
}

bool MayReplace(const wxFileName& name) {
    if (!name.FileExists())
        return true;
    return AskYesNo(
        wxString::Format(
            wxString::FromUTF8("Plik '%s' już istnieje. Czy naprawdę chcesz go zastąpić?"),
            name.GetFullPath()),
        wxString::FromUTF8("Potwierdź"), wxICON_WARNING);
}

// The folder is remembered as soon as the dialog is confirmed, even if the user then declines to
// replace the file. The second question is needed only when an extension was added: the dialog
// checked "wynik", but the file to be written is "wynik.txt".
std::optional<wxFileName> ChooseSaveName(const FileRequest& request, const wxString& extension,
                                         wxString& lastFolder) {
    const Choice file = ChooseFile(request);
    if (!file.confirmed)
        return std::nullopt;
    wxFileName name(file.path);
    lastFolder = name.GetPath();
    if (!name.HasExt()) {
        name.SetExt(extension);
        if (!MayReplace(name))
            return std::nullopt;
    }
    return name;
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
