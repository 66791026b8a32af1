/*
 * Plain arithmetic that splits the window's client width between the form's part and the browser
 * pane.
 */
#include "app/windowLayout.h"

#include <algorithm>

namespace velmora {

WidthShare shareWidth(int clientWidth, int chosenWidth, int formWidth, int paneExtra) {
    if (paneExtra <= kPaneGap) {
        return {std::max(formWidth, clientWidth - std::max(0, paneExtra)), kFormPaneWidth};
    }
    // This is the form width at which the pane shrinks to kNarrowestPane. For example, client 1256
    // with extra 717 gives 835, so lacking is 296 and the pane is 400.
    const int leavingNarrowestPane = clientWidth - paneExtra + (kFormPaneWidth - kNarrowestPane);
    const int form = std::max(formWidth, std::min(chosenWidth, leavingNarrowestPane));
    const int lacking = std::max(0, form + paneExtra - clientWidth);
    return {form, std::max(0, kFormPaneWidth - lacking)};
}

int widenedWidth(int chosenWidth, int paneExtra, int availableWidth, int formWidth) {
    return std::max(formWidth, std::min(chosenWidth + paneExtra, availableWidth));
}

} // namespace velmora
