#pragma once

#include "Presenter.h"
#include "TavrinPresentation.h"

// A presentation together with the presenter it belongs to.
struct PresentationWithPresenter {
    static PresentationWithPresenter containerWithPresentation(TavrinPresentationPtr presentation,
                                                               PresenterPtr presenter)
    {
        return {std::move(presentation), std::move(presenter)};
    }

    TavrinPresentationPtr presentation;
    PresenterPtr presenter;
};
