#pragma once

namespace velmora {

/// The window's outer width with its browser pane uncovered, for a sign-in or a check to clear.
inline constexpr int kPaneWidth = 1298;
/// The window's outer width without the pane.
inline constexpr int kPlainWidth = 542;

/// The browser pane's width at the form's size.
inline constexpr int kFormPaneWidth = 696;
/// The narrowest the pane gets while the part with the form's controls is wider than the form: that
/// part gives way first.
inline constexpr int kNarrowestPane = 400;
/// How far the pane's left edge lies beyond the form's outer width: a window asked for no more than
/// this beyond the form's width keeps the pane out of sight.
inline constexpr int kPaneGap = 21;

/// How the window's client width is shared between the form's controls and the browser pane.
struct WidthShare {
    int form = 0; ///< the part that holds the form's controls, the table and the log widest
    int pane = 0; ///< the browser pane
};

/// Shares `clientWidth` for a window asked to be `paneExtra` pixels wider than the form's outer width
/// (0 or less: not widened). Not widened, or widened too little to uncover the pane, the form's part
/// takes all but that extra. Widened, it keeps `chosenWidth`, the width the user gave it, and the pane
/// gives up whatever the window lacks of the width asked for; below kNarrowestPane the form's part
/// gives way instead, down to `formWidth`, under which it never goes.
WidthShare shareWidth(int clientWidth, int chosenWidth, int formWidth, int paneExtra);

/// The client width to ask for when `paneExtra` pixels are added to the user's `chosenWidth`: never
/// wider than `availableWidth`, the screen's room for it, nor narrower than `formWidth`.
int widenedWidth(int chosenWidth, int paneExtra, int availableWidth, int formWidth);

} // namespace velmora
