// What the display shows of a window, read back from the screen: a row that
// was stored but never redrawn is still blank there.
#pragma once

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/image.h>

inline wxImage ScreenOf(wxWindow* window) {
    const wxSize size = window->GetClientSize();
    wxBitmap bitmap(size);
    {
        wxClientDC screen(window);
        wxMemoryDC copy(bitmap);
        copy.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    }
    return bitmap.ConvertToImage();
}

inline wxColour PixelAt(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Pixels in `rect` dark enough to be text; grid lines and the background are
// light.
inline int InkIn(const wxImage& image, const wxRect& rect) {
    const wxRect inside = rect.Intersect(wxRect(image.GetSize()));
    int ink = 0;
    for (int y = inside.y; y < inside.GetBottom(); ++y)
        for (int x = inside.x; x < inside.GetRight(); ++x)
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 100)
                ++ink;
    return ink;
}

// A row's cells past the first column (where the cell cursor is drawn), as
// the grid window shows them.
inline wxRect RowOnScreen(wxGrid* grid, int row) {
    return grid
        ->BlockToDeviceRect(wxGridCellCoords(row, 1),
                            wxGridCellCoords(row, grid->GetNumberCols() - 1))
        .Deflate(2);
}

inline int InkInRow(wxGrid* grid, int row) {
    return InkIn(ScreenOf(grid->GetGridWindow()), RowOnScreen(grid, row));
}
