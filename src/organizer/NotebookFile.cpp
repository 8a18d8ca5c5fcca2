// SPDX-License-Identifier: GPL-3.0-or-later
#include "organizer/NotebookFile.h"

#include "organizer/engine/Rtf.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextDocument>

NotebookFile::NotebookFile(QTextDocument* document)
    : m_document(document)
{}

bool NotebookFile::isModified() const
{
    return m_document->isModified();
}

void NotebookFile::startWith(const QString& remembered)
{
    QString error;
    if (remembered.isEmpty() || !QFileInfo(remembered).isFile() || !load(remembered, &error))
        clear();
}

void NotebookFile::clear()
{
    m_document->clear();
    m_document->setModified(false);
    m_fileName.clear();
}

bool NotebookFile::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Не открывается файл %1").arg(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Не читается файл %1").arg(path);
        return false;
    }
    rtf::Read(bytes, m_document);
    m_document->setModified(false);
    m_fileName = path;
    return true;
}

bool NotebookFile::saveTo(const QString& path, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Не удаётся создать файл %1").arg(path);
        return false;
    }
    file.write(rtf::Write(*m_document));
    if (!file.commit()) {
        *error = QStringLiteral("Не записывается файл %1").arg(path);
        return false;
    }
    m_document->setModified(false);
    m_fileName = path;
    return true;
}

bool NotebookFile::hasFile() const
{
    return !m_fileName.isEmpty() && QFileInfo(m_fileName).isFile();
}
