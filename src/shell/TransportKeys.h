#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QScrollBar;
class QWidget;
class ZTwoWaySwitch;

// The main window's keyboard: Space PLAY or STOP, R REC, Home the start of the recording, L and
// T read the input level and the position aloud, and the toolbar's commands (Ctrl+N, Ctrl+O,
// Ctrl+W, Ctrl+E, Ctrl+M, Ctrl+G, Ctrl+P, Ctrl+D, F1) with Ctrl+Q to quit.
//
// Each key does exactly what a click on its control does, through that control: a key whose
// control the window's state has disabled does nothing, so the keys follow every state the
// window's tables give the controls. Tool tips name the keys.
class TransportKeys : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        ZTwoWaySwitch *rec = nullptr;
        ZTwoWaySwitch *play = nullptr;
        ZTwoWaySwitch *stop = nullptr;
        QScrollBar *position = nullptr; // the start position
        QHash<QString, QAction *> tools; // the toolbar's actions by key
        std::function<void()> readLevels; // tells the input level of the record tracks
        std::function<void()> readPosition; // tells the position
    };

    TransportKeys(QWidget *window, const Controls &controls);

    // The key of a toolbar command ("New", "Mixdown"...); empty for one without a key.
    static QKeySequence toolKey(const QString &toolKey);

    static constexpr Qt::Key playOrStopKey = Qt::Key_Space;
    static constexpr Qt::Key recKey = Qt::Key_R;
    static constexpr Qt::Key startKey = Qt::Key_Home;
    static constexpr Qt::Key levelsKey = Qt::Key_L;
    static constexpr Qt::Key positionKey = Qt::Key_T;
    // Closing the window asks as the window's close button does: refused while a run goes on.
    static constexpr QKeyCombination quitKey = Qt::CTRL | Qt::Key_Q;

private:
    void playOrStop();
    void goToStart();
    void shortcut(const QKeySequence &key, std::function<void()> action);
    static void nameKey(QWidget *control, const QKeySequence &key);
    static void triggerIfUsable(QAction *action);

    QWidget *m_window;
    Controls m_controls;
};
