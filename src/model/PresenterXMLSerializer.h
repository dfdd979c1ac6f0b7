#pragma once

#include "Presenter.h"
#include "XmlElement.h"

// The "presenter" elements of the portable recordings list.
class PresenterXMLSerializer {
public:
    // The four names as attributes and an empty "presentations" child.
    static XmlElementPtr xmlRepresentationForPresenter(const Presenter& presenter);
    // Absent attributes read as empty strings; no profiles, an empty folder tree.
    static PresenterPtr presenterFromXMLRepresentation(const XmlElement& element);
};
