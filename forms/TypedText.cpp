/*
 * Converts box text to UTF-8, throwing first when it holds an unpaired surrogate.
 */
#include "forms/TypedText.h"

#include "feedback/ParameterText.h"
#include "platform/data/Errors.h"

std::string TypedText(const QString& text, std::string_view name) {
  if (!text.isValidUtf16()) throw vcl::EConvertError(feedback::InvalidCharacterRefusal(name));
  return text.toStdString();
}
