#pragma once
// The question before a conversion whose export holds tickets that earlier journals hold.
#include <QString>

#include "data/conversion_flow.h"

class QWidget;

namespace tallyport {

inline constexpr int MAX_TICKETS_ASKED = 20;

// The question's text: how many tickets, when and into which journals they were converted,
// up to 20 of them, and what each answer does.
QString already_converted_question_text(const AlreadyConverted& found);

// "Already Converted" with "Skip Those Tickets", "Convert All Anyway" and "Cancel".
ConvertedChoice ask_already_converted(QWidget* parent, const AlreadyConverted& found);

}  // namespace tallyport
