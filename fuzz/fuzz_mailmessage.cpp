// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for a mail message as the mail page reads and shows it: any bytes as a message
// a POP3 server hands over (its header for the header list, with the row's texts and dates; the
// whole message split into its parts, encoded words, RFC 2231 parameters, nested multiparts and
// attached messages), then what the page does with the parts: the attachments' names as the list
// and the save dialog offer them, the text in the text view and in the HTML view (which fetches
// nothing, and gets tables nested too deep as their text), laid out in a window's width, and
// the sender's address as a reply would send to it.
#include "mail/MailPage.h"
#include "mail/engine/MailHtml.h"
#include "mail/engine/MailMessage.h"

#include "FuzzSupport.h"

#include <QTextDocument>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

// The HTML view's document: like the page's browser, it loads no picture and no style sheet.
class ShownDocument : public QTextDocument {
public:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzGuiApplication();
    QuietQtMessages();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // The header list: the row of a TOP n 0 answer.
    const MailHeaders headers = ParseMailHeaders(bytes);
    HeaderRowTexts(headers, bytes.size());
    SplitAddressList(headers.from);
    // A reply goes to the sender; its envelope is read from that text.
    EnvelopeAddresses(headers.from);
    EnvelopeAddresses(headers.replyTo);

    // The message opened: attachments listed, the text shown in both views.
    const QList<MailPart> parts = ParseMailMessage(bytes);
    for (const MailPart& part : parts) {
        if (part.attachment) {
            SafeAttachmentName(part.fileName);
            continue;
        }
        const QString text = part.lines.join(u'\n');
        ShownDocument html;
        html.setHtml(ShownHtml(text));
        html.setTextWidth(640);
        html.size();
        QTextDocument plain;
        plain.setPlainText(text);
    }
    return 0;
}
