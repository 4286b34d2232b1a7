/*
 * Turns an exception and its tree of causes into indented text, and implements the copying and
 * caching behind that. Causes are cloned when they are added, so they outlive the caller's object.
 * The full text is built on the first call of `what()` and dropped whenever a cause or an object
 * is added.
 */
#include "mfxform/platform/foundation/Exception.hpp"

#include <stdexcept>

namespace qvf {
namespace {

// Text "A" with objects x and y gives "A [x] [y]"; without text it gives "[x] [y]", with no
// leading blank.
std::string headline(Exception const& exception)
{
    std::string line = exception.text();
    for (std::size_t i = 0; i < exception.numObjects(); ++i)
        line += (line.empty() ? "[" : " [") + exception.object(i).description + ']';
    return line;
}

void append_causes(std::string& text, Exception const& exception, std::size_t depth)
{
    for (std::size_t i = 0; i < exception.numCauses(); ++i) {
        Exception const& cause = exception.cause(i);
        // Direct causes have depth 1 and are indented by two blanks, their causes by four. A cause
        // with neither text nor objects gets no line, yet its own causes are still listed one
        // level deeper.
        if (std::string const line = headline(cause); !line.empty())
            text.append("\n").append(2 * depth, ' ').append("- ").append(line);
        append_causes(text, cause, depth + 1);
    }
}

} // namespace

Exception const& Exception::cause(std::size_t) const
{
    throw std::out_of_range("The exception has no causes.");
}

ExceptionObject const& Exception::object(std::size_t) const
{
    throw std::out_of_range("The exception has no objects.");
}

InternalException::InternalException(std::string id, std::string const& explanation)
    : mId(std::move(id)), mText(explanation.empty() ? mId : mId + ": " + explanation)
{
}

std::unique_ptr<Exception> InternalException::clone() const
{
    return std::make_unique<InternalException>(*this);
}

void AttributedException::addCause(Exception const& cause)
{
    mCauses.push_back(cause.clone());
    // The cached text no longer fits. This also ends the use of a pointer that `what()` gave
    // earlier.
    mWhat.clear();
}

void AttributedException::addObject(ExceptionObject object)
{
    mObjects.push_back(std::move(object));
    mWhat.clear();
}

char const* AttributedException::what() const noexcept
try {
    if (mWhat.empty())
        mWhat = get_exception_string(*this);
    return mWhat.c_str();
} catch (std::exception const&) {
    // Building the text allocates, and an exception that left this noexcept function would end the
    // program.
    return "There was no memory left to describe an error.";
}

std::unique_ptr<Exception> AttributedException::clone() const
{
    return std::make_unique<AttributedException>(*this);
}

std::unique_ptr<Exception> MessageException::clone() const
{
    return std::make_unique<MessageException>(*this);
}

std::string get_exception_string(Exception const& exception)
{
    std::string text = headline(exception);
    append_causes(text, exception, 1);
    return text;
}

} // namespace qvf
