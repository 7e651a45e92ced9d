// A certificate put in the current user's "ROOT" certificate store of
// Windows for as long as the object lives, so that the system trusts it.
// Windows (and Wine) only.
#ifndef QUILLON_TESTS_SYSTEMSTORECERTIFICATE_H
#define QUILLON_TESTS_SYSTEMSTORECERTIFICATE_H

#include <string>

class SystemStoreCertificate
{
public:
    // The first certificate of a PEM file.
    explicit SystemStoreCertificate(const std::string& pemPath);
    ~SystemStoreCertificate();
    SystemStoreCertificate(const SystemStoreCertificate&) = delete;
    SystemStoreCertificate& operator=(const SystemStoreCertificate&) = delete;

    bool added() const { return m_added != nullptr; }
    // Whether the store a program opens afresh holds it too: Wine builds
    // its "ROOT" store from the host's certificate list at every opening,
    // and what was added to one opening is gone from the next.
    bool seenAfresh() const;

private:
    const void* m_added = nullptr; // the store's own copy
};

#endif
