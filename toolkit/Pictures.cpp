/*
 * Finds a toolbar picture by file name and returns it as a bitmap. ToolPicture tries the folders
 * of PictureFolders in order and takes the first file that loads. When none does, BuiltIn converts
 * the drawing from ToolPictureArt pixel by pixel.
 */
#include "toolkit/Pictures.h"

#include "toolkit/PictureArt.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#ifndef DAZOD8O_DATA_DIR
#define DAZOD8O_DATA_DIR "/usr/local/share/dazod8o"
#endif

namespace dazod8o {

namespace {

wxBitmap BuiltIn(const wxString& fileName) {
    const Canvas art = ToolPictureArt(std::string(fileName.utf8_str()));
    // A zero-width canvas gives an invalid bitmap, so callers of ToolPicture can still get one
    // that fails IsOk.
    if (art.Width() == 0)
        return wxBitmap();
    wxImage image(art.Width(), art.Height());
    // A new wxImage has no alpha channel, and SetAlpha below needs one.
    image.InitAlpha();
    for (int y = 0; y < art.Height(); ++y)
        for (int x = 0; x < art.Width(); ++x) {
            const Rgba p = art.At(x, y);
            image.SetRGB(x, y, p.r, p.g, p.b);
            image.SetAlpha(x, y, p.a);
        }
    return wxBitmap(image);
}

} // namespace

std::vector<wxString> PictureFolders() {
    const wxString executable = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    return {wxGetCwd() + wxT("/Ikony"), executable + wxT("/Ikony"),
            wxString::FromUTF8(DAZOD8O_DATA_DIR) + wxT("/Ikony")};
}

wxString FindPicture(const wxString& fileName, const std::vector<wxString>& folders) {
    for (const wxString& folder : folders) {
        const wxString path = folder + wxFileName::GetPathSeparator() + fileName;
        if (wxFileExists(path))
            return path;
    }
    return wxString();
}

wxBitmap ToolPicture(const wxString& fileName) {
    for (const wxString& folder : PictureFolders()) {
        // One folder per call: given the whole list, FindPicture would stop at the first existing
        // file, even an unreadable one, and later copies would never be tried.
        const wxString path = FindPicture(fileName, {folder});
        if (path.empty())
            continue;
        wxLogNull quiet; // a broken file gets the next copy, not a box
        wxBitmap picture(path, wxBITMAP_TYPE_ANY);
        if (picture.IsOk())
            return picture;
    }
    return BuiltIn(fileName);
}

} // namespace dazod8o
