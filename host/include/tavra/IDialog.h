#pragma once

namespace tavra {

// A dialog the host docks in one of its windows. Its members come with the dialog wrapper; until
// then no plug-in object creates one.
class IDialog {
public:
    virtual ~IDialog() = default;
};

}  // namespace tavra
