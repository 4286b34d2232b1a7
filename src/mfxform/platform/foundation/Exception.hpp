#pragma once

#include "mfxform/platform/foundation/Message.hpp"

#include <any>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace qvf {

/// Something that an exception is about, such as a place in the model.
struct ExceptionObject {
    std::string description;
    std::any data;
};

/// The root of the library's own exceptions.
class Exception : public std::exception {
public:
    /// The whole story: the message, the objects, and the causes indented below.
    char const* what() const noexcept override = 0;

    virtual std::string id() const = 0;
    virtual std::size_t numCauses() const { return 0; }
    virtual Exception const& cause(std::size_t i) const;
    virtual std::size_t numObjects() const { return 0; }
    virtual ExceptionObject const& object(std::size_t i) const;

    /// This exception's own words, without objects and causes.
    virtual std::string text() const = 0;

    virtual std::unique_ptr<Exception> clone() const = 0;
};

/// A fault of the host or of an earlier transform, not of the modeller.
class InternalException : public Exception {
public:
    explicit InternalException(std::string id, std::string const& explanation = {});

    char const* what() const noexcept override { return mText.c_str(); }
    std::string id() const override { return mId; }
    std::string text() const override { return mText; }
    std::unique_ptr<Exception> clone() const override;

private:
    std::string mId;
    std::string mText;
};

/// The base of a concrete exception class: it inherits the constructors and supplies `clone`.
///
///     struct UnusedSubsystem : qvf::Cloneable<UnusedSubsystem, qvf::InternalException> {
///         UnusedSubsystem() : Cloneable("UnusedSubsystem", "no instance uses a class of the bundle") {}
///     };
template <class Derived, class Base>
class Cloneable : public Base {
public:
    using Base::Base;

    std::unique_ptr<Exception> clone() const override
    {
        return std::make_unique<Derived>(static_cast<Derived const&>(*this));
    }
};

/// A variant was read as an alternative that it does not hold.
struct BadGet : Cloneable<BadGet, InternalException> {
    explicit BadGet(std::string const& expectedType) : Cloneable("BadGet", "expected " + expectedType) {}
};

/// An exception with causes and objects. By itself it has no words: it serves as a cause that only
/// points at a place.
class AttributedException : public Exception {
public:
    void addCause(Exception const& cause);
    void addObject(ExceptionObject object);

    char const* what() const noexcept override;
    std::string id() const override { return {}; }
    std::size_t numCauses() const override { return mCauses.size(); }
    Exception const& cause(std::size_t i) const override { return *mCauses.at(i); }
    std::size_t numObjects() const override { return mObjects.size(); }
    ExceptionObject const& object(std::size_t i) const override { return mObjects.at(i); }
    std::string text() const override { return {}; }
    std::unique_ptr<Exception> clone() const override;

private:
    std::vector<std::shared_ptr<Exception const>> mCauses;
    std::vector<ExceptionObject> mObjects;
    mutable std::string mWhat; // made on demand: there may be very many causes
};

/// A diagnostic for the modeller.
class MessageException : public AttributedException {
public:
    explicit MessageException(Message message) : mMessage(std::move(message)) {}

    Message const& message() const { return mMessage; }

    std::string id() const override { return mMessage.id().str(); }
    std::string text() const override { return mMessage.text(); }
    std::unique_ptr<Exception> clone() const override;

private:
    Message mMessage;
};

/// The text that `what()` gives.
std::string get_exception_string(Exception const& exception);

} // namespace qvf
