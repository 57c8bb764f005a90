/*
 * Supplies the Russian wording of the AppStrings table and the one object that holds it. Most
 * methods return a fixed literal; the others join literals with their arguments and convert
 * numbers with QString::number(). ruStrings() builds the object on its first call and hands out
 * the same const reference afterwards, so callers reach the texts only through the base class.
 * Several texts quote button labels, time limits or file formats in words, and these have to be
 * kept in step by hand with the labels and the behaviour they describe. The Cyrillic is written
 * directly in the literals, so the file must keep the encoding the compiler reads it in.
 */
#include "app/data/app_strings.h"

using namespace Qt::StringLiterals;

// Russian.
class Ru final : public AppStrings {
public:
    // The only place where this class tells its language to code outside the table; it must stay
    // true for texts chosen with isRussian() to match the rest of the screen.
    bool isRussian() const override { return true; }

    // Remote screen frame and shared texts
    QString appTitle() const override { return u"Kelmor TV — пульт"_s; }
    QString tabConnection() const override { return u"Подключение"_s; }
    QString tabOrders() const override { return u"Заказы"_s; }
    QString tabScreen() const override { return u"Экран"_s; }
    QString tabTexts() const override { return u"Текст и шрифт"_s; }
    QString tabAppearance() const override { return u"Оформление"_s; }
    QString tabSound() const override { return u"Звук"_s; }
    QString language() const override { return u"Язык"_s; }
    QString about() const override { return u"О программе"_s; }
    QString sendSettings() const override { return u"Отправить настройки"_s; }
    QString settingsSent() const override { return u"Настройки отправлены на телевизор!"_s; }
    QString settingsSendFailed() const override { return u"Ошибка! Телевизор не подключился!"_s; }
    QString selectTvFirst() const override { return u"Сначала выберите телевизор"_s; }
    QString selectTvIpFirst() const override { return u"Сначала укажите IP-адрес телевизора"_s; }
    QString tvNotResponding() const override { return u"Телевизор не отвечает"_s; }
    // The name leads and the verb is in the present tense, which has no gender in Russian, so any
    // name fits: "Зал" gives "Зал не отвечает". An empty name would leave the sentence starting
    // with a space.
    QString tvNotResponding2(const QString& tvName) const override { return tvName + u" не отвечает"_s; }
    QString noTvAddress() const override { return u"IP-адрес телевизора не указан"_s; }
    // The colon lets the label stay in its dictionary form: "Цвет часов" gives "Выберите: Цвет
    // часов". Without it the label would have to be declined, which a ready-made string cannot do.
    QString colorPickerTitle(const QString& label) const override { return u"Выберите: "_s + label; }
    // QString::number() ignores the locale and adds no group separators, so 40 gives "40%". The
    // same conversion is used for the other numbers in this class.
    QString percentValue(int percent) const override { return QString::number(percent) + u"%"_s; }
    QString secondsShort(int seconds) const override { return QString::number(seconds) + u" с"_s; }
    // Gives "5 мин." for 5. The abbreviation does not change with the number, so 1, 2 and 5 need
    // no separate forms.
    QString minutesShort(int minutes) const override { return QString::number(minutes) + u" мин."_s; }
    // No leading space and no full stop, unlike minutesShort(): whoever places it beside a number
    // provides the gap.
    QString minutesSuffix() const override { return u"мин"_s; }
    QString pixelsPerSecond(int speed) const override { return QString::number(speed) + u" px/s"_s; }
    QString cancel() const override { return u"ОТМЕНА"_s; }

    // Connection tab: managed TV, discovery and copying
    QString managedTv() const override { return u"Управляемый телевизор"_s; }
    QString managedTvHint() const override {
        return u"Все настройки относятся только к выбранному телевизору. Каждый можно настроить отдельно — например, один показывает заказы за столики, другой — навынос."_s;
    }
    QString searchTvs() const override { return u"Искать телевизоры"_s; }
    // The number stands after the colon because a Russian noun changes its ending with the number
    // before it. "Найдено телевизоров: 1" and "Найдено телевизоров: 5" are both correct, while "1
    // телевизоров" would not be. Other counts below are built the same way.
    QString tvsFound(int count) const override { return u"Найдено телевизоров: "_s + QString::number(count); }
    QString noTvFound() const override { return u"Телевизор не найден — введите IP вручную."_s; }
    QString noTvFoundRetry() const override {
        return u"Телевизор не найден. Попробуйте ещё раз или введите IP вручную."_s;
    }
    QString addByIp() const override { return u"Добавить по IP-адресу"_s; }
    QString addByIpHint() const override { return u"например: 192.168.1.10"_s; }
    QString addTvAtThisAddress() const override { return u"Добавить телевизор по этому адресу"_s; }
    QString copySettingsToOtherTvs() const override {
        return u"СКОПИРОВАТЬ НАСТРОЙКИ НА ДРУГИЕ ТЕЛЕВИЗОРЫ"_s;
    }
    QString copiedToTvs(int count) const override {
        // Here the number comes before the noun, so the noun is shortened to "тв.", which has no
        // endings: 1 and 3 both read properly.
        return u"Скопировано на "_s + QString::number(count) + u" тв."_s;
    }
    QString copiedWithFailures(int copied, int failed) const override {
        // For copied = 3 and failed = 1 this gives "Скопировано на 3 тв., на 1 не удалось"
        // followed by the likely cause in brackets, a missing pairing. The cause is fixed text,
        // offered as a possibility, and is not derived from the actual error.
        return u"Скопировано на "_s + QString::number(copied) + u" тв., на "_s + QString::number(failed) +
               u" не удалось (возможно, не выполнено сопряжение)"_s;
    }
    QString thisTvName() const override { return u"Название этого телевизора"_s; }
    QString thisTvNameHint() const override { return u"например: Зал, Окно навынос"_s; }
    QString deviceMode() const override { return u"Режим устройства"_s; }
    QString changeMode() const override { return u"ИЗМЕНИТЬ РЕЖИМ"_s; }
    QString noOtherTvs() const override { return u"Другие телевизоры не найдены"_s; }
    QString copyDialogTitle() const override { return u"Копирование настроек"_s; }
    QString copyDialogBody() const override {
        return u"На выбранные телевизоры будут записаны текущие настройки. Название каждого телевизора сохранится."_s;
    }
    QString copyConfirm() const override { return u"СКОПИРОВАТЬ"_s; }

    // Connection tab: TV status card
    QString tvStatusUnknown() const override { return u"Состояние телевизора неизвестно"_s; }
    QString tvStatusUnknownHint() const override { return u"Телевизор не отвечает или не указан IP-адрес"_s; }
    QString tvConnectedToServer() const override { return u"Подключён к серверу Kelmor"_s; }
    QString tvConnecting() const override { return u"Подключение..."_s; }
    QString tvReconnecting() const override { return u"Переподключение..."_s; }
    QString tvConnectFailed() const override { return u"Не удалось подключиться к серверу Kelmor"_s; }
    QString tvServerNotSet() const override { return u"Сервер Kelmor не указан"_s; }
    QString tvSearchingServer() const override { return u"Телевизор сам ищет сервер Kelmor"_s; }
    QString adviceSearching() const override {
        // "Выше" (above) refers to the server address field, so the text depends on that field
        // being placed above the status card.
        return u"Как только сервер найдётся, телевизор подключится к нему сам. Адрес можно ввести и вручную выше."_s;
    }
    QString ordersOnScreen(int count) const override {
        return u"На экране заказов: "_s + QString::number(count);
    }
    QString adviceNotConfigured() const override { return u"Адрес сервера не указан."_s; }
    QString adviceUnreachable() const override {
        return u"Сервер не отвечает. Проверьте адрес, порт и сеть."_s;
    }
    QString adviceLoopback() const override {
        return u"Адрес сервера «127.0.0.1» — замените его на сетевой адрес."_s;
    }

    // Connection tab: POS server address
    QString kelmorServer() const override { return u"Сервер Kelmor"_s; }
    QString kelmorServerHint() const override {
        // The host name is spelled out inside the sentence. If the name the TV searches for
        // changes, this text has to be changed by hand. Its quotation marks are escaped because
        // they are plain double quotes; the « » used elsewhere need no escape.
        return u"Если оставить пустым, телевизор сам найдёт \"kelmor-pos.local\"."_s;
    }
    QString serverIp() const override { return u"IP сервера"_s; }
    QString useThisComputer() const override { return u"УКАЗАТЬ АДРЕС ЭТОГО КОМПЬЮТЕРА"_s; }
    QString useThisComputerHint() const override {
        return u"Нажмите, если сервер Kelmor установлен на этом компьютере. Будет указан адрес в той же сети, что и телевизор — не «127.0.0.1», потому что телевизор понимает его как указание на самого себя."_s;
    }
    QString serverAddressSet(const QString& address) const override { return u"Адрес сервера: "_s + address; }
    QString computerAddressNotFound() const override { return u"Не удалось определить адрес компьютера"_s; }
    QString loopbackTitle() const override { return u"Этот адрес не работает на телевизоре"_s; }
    QString loopbackBody() const override {
        return u"«127.0.0.1» означает «это же устройство». На пульте он работает, потому что сервер на этом компьютере. Но телевизор понимает этот адрес как указание на самого себя и ищет сервер у себя. Введите сетевой адрес компьютера, на котором стоит сервер Kelmor."_s;
    }

    // Connection tab: pairing and paired remotes
    QString pairingTitle() const override { return u"Связь с телевизором"_s; }
    QString pairingEnterCode() const override { return u"Введите код, показанный на экране телевизора."_s; }
    QString pairingCodeField() const override { return u"Код с экрана телевизора"_s; }
    // A placeholder that shows the shape of the code, six digits. It has to follow the code's
    // length if that ever changes.
    QString pairingCodeFieldHint() const override { return u"000000"_s; }
    QString pairingConnect() const override { return u"ПОДКЛЮЧИТЬ"_s; }
    QString enterCodeFirst() const override { return u"Введите код"_s; }
    QString pairedWithTv() const override { return u"Связь с телевизором установлена"_s; }
    QString pairingConnected() const override { return u"Этот пульт подключён к телевизору."_s; }
    QString pairingDisconnect() const override { return u"ОТКЛЮЧИТЬ"_s; }
    QString pairingRemoved() const override { return u"Связь разорвана"_s; }
    QString pairingShowCode() const override { return u"ПОКАЗАТЬ КОД НА ТЕЛЕВИЗОРЕ"_s; }
    QString pairingShowCodeHint() const override {
        // "Кнопка выше" is the button labelled by pairingShowCode(), so this hint belongs below
        // it. The one minute is written in words here and again in codeShownOnTv(),
        // pairingWaitBody() and pairingNewRemoteHint(); a different display time means editing all
        // four.
        return u"Если к телевизору подключён другой пульт, код не отображается — чтобы его не сфотографировали посетители. Кнопка выше покажет его на одну минуту."_s;
    }
    QString codeShownOnTv() const override { return u"Код появился на экране телевизора на минуту"_s; }
    QString pairingRequestSent() const override {
        // Quotes the TV's button, so «Разрешить» must remain the same word as in newRemoteAllow().
        // pairingWaitBody() quotes it too.
        return u"Запрос отправлен — нажмите «Разрешить» на экране телевизора"_s;
    }
    // The minute here is the pause before another request, not the time for which a code is shown.
    // pairingWaitExpired() names the same pause.
    QString pairingRequestDenied() const override { return u"Запрос отклонён. Попробуйте через минуту."_s; }
    QString pairingWaitTitle() const override { return u"Телевизор ждёт разрешения персонала"_s; }
    QString pairingWaitBody() const override {
        // Two separate minutes are described: staff have one to answer, and the code is then shown
        // for one. "В поле выше" assumes that the code field stands above this text.
        return u"На экране телевизора появился запрос. Когда персонал нажмёт «Разрешить», телевизор покажет код на минуту — введите его в поле выше. Если за минуту ответа не будет, запрос отменится."_s;
    }
    QString pairingWaitExpired() const override {
        return u"За минуту разрешения не дали. Попросите снова через минуту."_s;
    }
    QString pairingNewRemote() const override { return u"НОВЫЙ ПУЛЬТ"_s; }
    QString pairingNewRemoteHint() const override {
        // Begins with the name of the button it explains, so it has to change together with
        // pairingNewRemote(). The capitals there are only the style of button labels.
        return u"«Новый пульт» — код снова появится на экране телевизора на одну минуту, чтобы подключить другой телефон или компьютер."_s;
    }
    QString connectedRemotes() const override { return u"Подключённые пульты"_s; }
    QString connectedRemotesEmpty() const override { return u"Ни один пульт не подключён."_s; }
    // The participle is masculine to agree with "пульт" (remote), the thing listed, and not with
    // whatever name the remote has given itself.
    QString remotePairedAt(const QString& pairedAt) const override { return u"Подключён: "_s + pairedAt; }
    QString thisRemote() const override { return u"это устройство"_s; }
    QString disconnectRemote() const override { return u"Отключить"_s; }
    QString disconnectConfirmTitle() const override { return u"Отключить пульт?"_s; }
    QString disconnectThisBody() const override {
        // The second half matters when several remotes are paired: a new code then also needs
        // consent on the TV, as pairingShowCodeHint() describes. With no other remote left, the
        // code alone is enough.
        return u"Этот телефон больше не сможет управлять телевизором. Чтобы подключиться снова, понадобится новый код с телевизора, а если подключён другой пульт — ещё и разрешение на телевизоре."_s;
    }
    QString disconnectOtherBody(const QString& name) const override {
        // The name is set between « and », so that a name of several words stays apart from the
        // sentence: "Кухня" gives "«Кухня» больше не сможет...". The guillemets are split over two
        // literals, and both halves are needed.
        return u"«"_s + name +
               u"» больше не сможет управлять телевизором. Для нового подключения понадобится новый код с телевизора."_s;
    }
    QString webRemoteName() const override { return u"Веб-пульт"_s; }

    // Orders tab
    QString whichOrders() const override { return u"Какие заказы показывать"_s; }
    QString whichOrdersHint() const override {
        // Unmarked types are not sent by the server at all, so they are not merely hidden on the
        // TV. The last sentence ties the colour beside each choice to the stripe that
        // orderTypeStripes() switches.
        return u"Сервер присылает только отмеченные типы заказов. Цвет рядом — цвет полосы на карточке телевизора."_s;
    }
    QString tableOrders() const override { return u"Заказы за столиками"_s; }
    QString hallOrders() const override { return u"Заказы в зале"_s; }
    // Same words as orderTypeTakeAway(), as deliverOrders() has the same as orderTypeDeliver().
    // They remain separate methods because one names a group of orders to show and the other a
    // stripe on a card, which another language may word differently.
    QString takeAwayOrders() const override { return u"Навынос"_s; }
    QString deliverOrders() const override { return u"Доставка"_s; }
    QString noTypeSelected() const override {
        return u"Ничего не выбрано — экран телевизора будет пустым."_s;
    }
    QString orderTypeStripes() const override { return u"Полосы типов заказов"_s; }
    QString orderTypeStripesHint() const override {
        return u"Цветная полоса слева на карточке телевизора."_s;
    }
    QString orderTypeTable() const override { return u"Столик"_s; }
    QString orderTypeHall() const override { return u"Зал"_s; }
    QString orderTypeTakeAway() const override { return u"Навынос"_s; }
    QString orderTypeDeliver() const override { return u"Доставка"_s; }
    QString readyTimeoutTitle() const override { return u"Сколько готовый заказ висит на экране"_s; }
    QString readyTimeoutAfter(int minutes) const override {
        // For 10 this gives "Исчезнет с экрана через 10 мин. после готовности." The time counts
        // from the moment the order is ready, not from when it was placed.
        return u"Исчезнет с экрана через "_s + QString::number(minutes) + u" мин. после готовности."_s;
    }
    QString readyTimeoutNever() const override {
        // Without a limit the TV does not remove the order by itself; it goes when the server
        // closes it. If nobody closes it there, it stays on the screen until another rule, such as
        // the age limit, drops it.
        return u"Не убирается — заказ исчезнет только когда его закроет сервер."_s;
    }
    QString readyTimeoutNeverLabel() const override { return u"не убирать"_s; }
    QString staleOrdersTitle() const override { return u"Не показывать старые заказы"_s; }
    QString staleOrdersHint() const override {
        // Gives the reason for the age limit: the server sends every unclosed order, and closing a
        // shift does not close them, so forgotten orders pile up on the screen.
        return u"Сервер Kelmor присылает все незакрытые заказы — если кассир забыл их закрыть, они копятся месяцами и остаются на экране. Закрытие смены их не закрывает."_s;
    }
    QString staleOrdersOlderThan(int hours) const override {
        // For 24 this gives "Заказы старше 24 ч. на экран не выводятся." The shortened "ч." avoids
        // the three forms час, часа and часов.
        return u"Заказы старше "_s + QString::number(hours) + u" ч. на экран не выводятся."_s;
    }
    QString staleOrdersUnlimited() const override {
        return u"Показываются все заказы — как прислал сервер. Осторожно: на одном сервере было больше 135 тысяч старых заказов."_s;
    }
    // In these labels the number is part of the literal, because each one needs its own noun form:
    // "6 часов", "1 день", "3 дня".
    QString ageHours6() const override { return u"6 часов"_s; }
    QString ageHours12() const override { return u"12 часов"_s; }
    QString ageDay1() const override { return u"1 день"_s; }
    QString ageDays3() const override { return u"3 дня"_s; }
    QString ageUnlimited() const override { return u"Без ограничения"_s; }
    QString maxOrdersNote(int limit) const override {
        // "В любом случае" (in any case) says that this cap applies on top of the age limit, also
        // when ageUnlimited() is chosen. For 200 the middle part reads "не больше 200 заказов".
        return u"В любом случае на экране будет не больше "_s + QString::number(limit) +
               u" заказов — это защищает программу от сбоя."_s;
    }

    // Screen tab: layout, orientation, background, screensaver, media files
    QString layout() const override { return u"Разделение экрана"_s; }
    QString layoutHint() const override { return u"Порядок колонок, их ширина и число карточек в ряду."_s; }
    QString readyOnLeft() const override { return u"«Готово» слева"_s; }
    // Describes the effect of switching off, since the label readyOnLeft() already says what
    // switching on does. tickerMovingHint() and tickerRightToLeftHint() follow the same pattern.
    QString readyOnLeftHint() const override { return u"Если выключено, готовые заказы переедут вправо."_s; }
    QString readyAreaWidth() const override { return u"Ширина части «Готово»"_s; }
    QString columnsReady() const override { return u"В ряду — готовые"_s; }
    QString columnsPreparing() const override { return u"В ряду — готовятся"_s; }
    QString columnsHint() const override {
        // The number of cards in a row has two meanings. With autoCardSize() on it is an upper
        // limit, and fewer, larger cards may be drawn; with it off, this softening does not apply.
        return u"При включённом автоматическом размере это верхняя граница: когда заказов мало, карточки становятся крупнее."_s;
    }
    QString screenOrientation() const override { return u"Ориентация экрана"_s; }
    QString screenOrientationHint() const override {
        return u"Если телевизор повешен вертикально, поверните изображение."_s;
    }
    QString rotationLandscape() const override { return u"Горизонтально"_s; }
    // Both portrait choices use the same word, so the angle in brackets is the only thing that
    // tells 90° from 270°. It must not be dropped to shorten the label.
    QString rotationPortrait90() const override { return u"Вертикально (90°)"_s; }
    QString rotationUpsideDown() const override { return u"Перевёрнуто (180°)"_s; }
    QString rotationPortrait270() const override { return u"Вертикально (270°)"_s; }
    QString rotationHint() const override {
        // Turning the screen also changes its proportions, so font sizes chosen for landscape may
        // no longer fit. The text warns of this because the sizes are not said to adjust by
        // themselves.
        return u"В вертикальном положении карточки подстраиваются под узкий экран, а не под две колонки. Возможно, придётся заново подобрать размеры шрифта."_s;
    }
    QString background() const override { return u"Фон"_s; }
    QString backgroundHint() const override {
        return u"Картинка или видео отправляется в память телевизора — интернет не нужен."_s;
    }
    QString bgTypeSolid() const override { return u"Цвет"_s; }
    QString bgTypeGradient() const override { return u"Градиент"_s; }
    QString bgTypeImage() const override { return u"Картинка"_s; }
    QString bgTypeVideo() const override { return u"Видео"_s; }
    QString backgroundColorLabel() const override { return u"Цвет фона"_s; }
    QString gradientStartLabel() const override { return u"Начало градиента"_s; }
    QString gradientEndLabel() const override { return u"Конец градиента"_s; }
    QString addPhotoOrVideo() const override { return u"ДОБАВИТЬ КАРТИНКУ / ВИДЕО"_s; }
    QString addBackgroundFile() const override { return u"ДОБАВИТЬ ФАЙЛ ФОНА"_s; }
    QString backgroundFormatsHint() const override {
        // The formats are listed by hand. A format added to or removed from the upload has to be
        // changed here as well, or users will be told the wrong thing.
        return u"Поддерживаются: jpg · png · webp · mp4. Загрузите несколько и выберите нужный."_s;
    }
    QString noFilesYet() const override { return u"Файлы ещё не загружены."_s; }
    QString zastavka() const override { return u"Заставка"_s; }
    QString zastavkaHint() const override {
        return u"Когда заказов не остаётся, показываются картинки и видео. С приходом нового заказа заставка сразу прерывается."_s;
    }
    QString zastavkaDisabled() const override { return u"Включите, и настройки появятся здесь."_s; }
    QString zastavkaSeconds(int seconds) const override {
        // For 10 this gives "Одна картинка на экране: 10 сек." It speaks of pictures only, because
        // a video runs to its end whatever the interval, as zastavkaVideoHint() says.
        return u"Одна картинка на экране: "_s + QString::number(seconds) + u" сек."_s;
    }
    QString zastavkaVideoHint() const override {
        return u"Видео проигрывается до конца — этот интервал на них не влияет."_s;
    }
    QString zastavkaFilesHint() const override { return u"Файлы хранятся в памяти телевизора."_s; }
    QString zastavkaEmpty() const override { return u"Файлы ещё не загружены — заставка не появится."_s; }
    QString mediaUploading() const override { return u"Отправка..."_s; }
    QString filesUploaded(int count) const override {
        // With no files it reads "...: 0", which is correct grammar but not useful news; a caller
        // with nothing sent has someFilesFailed() for the reason.
        return u"Файлов отправлено на телевизор: "_s + QString::number(count);
    }
    QString someFilesFailed(const QString& error) const override {
        return u"Часть не отправлена: "_s + error;
    }
    // "Удалён" is masculine to agree with the unspoken "файл" (file), whatever the name looks
    // like: "logo.png" gives "logo.png удалён".
    QString fileDeletedNamed(const QString& fileName) const override { return fileName + u" удалён"_s; }
    QString fileDeleteFailed() const override { return u"Не удалось удалить"_s; }

    // Texts tab: header, corner badges, column titles, order prefix
    QString headerSection() const override { return u"Заголовок"_s; }
    QString headerDisabled() const override { return u"Заголовок выключен — на экране только заказы."_s; }
    QString headerText() const override { return u"Текст заголовка"_s; }
    QString headerShows() const override { return u"Что показывать в заголовке"_s; }
    QString weatherTemperature() const override { return u"Погода (температура)"_s; }
    QString weatherCity() const override { return u"Погода по какому городу"_s; }
    QString tvIpAddress() const override { return u"IP-адрес телевизора"_s; }
    QString tvIpAddressHint() const override { return u"Нужен при настройке, потом можно отключить."_s; }
    QString clock() const override { return u"Часы"_s; }
    QString headerTextColorLabel() const override { return u"Цвет текста заголовка"_s; }
    QString weatherColorLabel() const override { return u"Цвет погоды"_s; }
    QString sizeWeather() const override { return u"Размер погоды"_s; }
    QString clockColorLabel() const override { return u"Цвет часов"_s; }
    QString sizeClock() const override { return u"Размер часов"_s; }
    QString headerBgColorLabel() const override { return u"Цвет фона верхней панели"_s; }
    QString headerOpacity() const override { return u"Прозрачность фона панели"_s; }
    QString barOpacityHint() const override {
        // "Здесь" (here) stands for the bar whose setting the hint is placed under. The point is
        // that this opacity is separate from panelOpacity(), so the bar's text can stay readable
        // over an open background.
        return u"Отдельно от панели заказов: даже при открытом фоне текст здесь останется читаемым."_s;
    }
    QString cornerBadges() const override { return u"Значки в углу экрана"_s; }
    QString cornerBadgesHint() const override {
        return u"Они видны, даже когда заказов нет. После настройки можно отключить."_s;
    }
    QString connectionBadge() const override { return u"Значок связи с Kelmor"_s; }
    QString connectionBadgeHint() const override {
        // States the price of hiding the badge: a lost connection then no longer shows on the TV,
        // and only the remote reveals it.
        return u"Зелёная/красная точка внизу слева. Если отключить, о сбое вы узнаете только с пульта."_s;
    }
    QString columnTitlesSection() const override { return u"Названия колонок"_s; }
    QString readyColumn() const override { return u"Колонка «Готово»"_s; }
    QString preparingColumn() const override { return u"Колонка «Готовится»"_s; }
    QString orderPrefixTitle() const override { return u"Знак перед номером заказа"_s; }
    QString orderPrefixHint() const override {
        // An empty prefix is a valid choice and leaves the bare number; orderPrefixNone() is its
        // label.
        return u"Стоит перед номером на карточке. Если оставить пустым, будет только номер."_s;
    }
    QString orderPrefixNone() const override { return u"Без знака"_s; }
    QString orderPrefixCustom() const override { return u"Или свой знак"_s; }
    QString orderPrefixExample(const QString& example) const override { return u"Пример: "_s + example; }

    // Texts tab: ticker and font
    QString tickerSection() const override { return u"Бегущая строка"_s; }
    QString tickerHint() const override { return u"Текст, плывущий влево внизу экрана."_s; }
    QString tickerDisabled() const override { return u"Бегущая строка выключена."_s; }
    QString tickerTextLabel() const override { return u"Текст"_s; }
    QString tickerColorLabel() const override { return u"Цвет текста"_s; }
    QString tickerBgColorLabel() const override { return u"Цвет фона строки"_s; }
    QString tickerOpacity() const override { return u"Прозрачность фона строки"_s; }
    QString tickerMoving() const override { return u"Двигается"_s; }
    QString tickerMovingHint() const override { return u"Если выключено, текст стоит на месте."_s; }
    QString tickerSpeed() const override { return u"Скорость"_s; }
    QString tickerRightToLeft() const override { return u"Справа налево"_s; }
    QString tickerRightToLeftHint() const override {
        // With the setting off the text still moves, only the other way. Standing still is a
        // separate setting, tickerMoving().
        return u"Если выключено, текст поедет в обратную сторону."_s;
    }
    QString font() const override { return u"Шрифт"_s; }
    QString fontHint() const override {
        return u"Название в списке написано этим же шрифтом — видно, как он выглядит, ещё до выбора."_s;
    }
    QString fontFamily() const override { return u"Тип шрифта"_s; }
    QString fontOnlineHint() const override {
        // For families that are not in AppFonts::builtIn(). The file is downloaded once and kept,
        // so the network is needed for the first use; until it arrives the default font is drawn.
        return u"Этот шрифт телевизор скачает из интернета и сохранит в памяти. Без интернета будет нарисован стандартный шрифт."_s;
    }
    QString fontNoCyrillicHint() const override {
        // For fonts whose hasCyrillic is false. Only the missing letters come from another font,
        // so one line may show digits in the chosen font beside Russian words in the substitute.
        return u"В этом шрифте нет кириллицы: русский текст будет нарисован другим шрифтом. Цифры останутся как есть."_s;
    }
    // The size labels repeat the section names: this one equals headerSection(), and
    // sizeColumnTitles() and sizeTicker() equal columnTitlesSection() and tickerSection(). Rename
    // them together, so that users recognise which part a size belongs to.
    QString sizeHeader() const override { return u"Заголовок"_s; }
    QString sizeColumnTitles() const override { return u"Названия колонок"_s; }
    QString sizeOrderNumber() const override { return u"Номер заказа"_s; }
    QString sizeTicker() const override { return u"Бегущая строка"_s; }
    QString fontDialogTitle() const override { return u"Выбор шрифта"_s; }
    QString fontSearch() const override { return u"Поиск по названию"_s; }
    QString fontWorksOffline() const override { return u"Работает без интернета"_s; }
    QString fontHasCyrillic() const override { return u"Есть кириллица"_s; }

    // Appearance tab
    QString colors() const override { return u"Цвета"_s; }
    QString colorReady() const override { return u"Готово"_s; }
    QString colorPreparing() const override { return u"Готовится"_s; }
    QString cardBgColorLabel() const override { return u"Фон карточки"_s; }
    QString sizes() const override { return u"Размеры"_s; }
    QString headerHeight() const override { return u"Высота верхней строки"_s; }
    QString cardShape() const override { return u"Форма карточки"_s; }
    QString cardShapeHint() const override { return u"Чем меньше, тем карточка вытянутее."_s; }
    QString autoCardSize() const override { return u"Размер карточки автоматически"_s; }
    QString autoCardSizeHint() const override {
        // With this on, the number of orders decides the card size: one order fills the whole
        // column, and each card shrinks as more come in. The columns setting then acts only as a
        // limit, see columnsHint().
        return u"Один заказ занимает всю колонку, с ростом числа карточки уменьшаются."_s;
    }
    QString autoFontSize() const override { return u"Размер номера автоматически"_s; }
    QString autoFontSizeHint() const override {
        // Quotes the label from sizeOrderNumber() word for word, so a change there has to be
        // repeated here. That size is used only while the automatic size is off.
        return u"Номер подстраивается под карточку. Если выключено, берётся размер «Номер заказа»."_s;
    }
    QString panelColorLabel() const override { return u"Цвет панели заказов"_s; }
    QString panelOpacity() const override { return u"Затемнение панели заказов"_s; }
    QString panelOpacityHint() const override {
        // Fixes the direction of the scale: 0% leaves the background fully visible, 100% covers it
        // completely. The closing sentence points to headerOpacity() and tickerOpacity(), which
        // this value does not affect.
        return u"0% — фоновое изображение или видео видно полностью, 100% — полностью закрыто. У верхней панели и бегущей строки свои настройки."_s;
    }
    QString cardOpacity() const override { return u"Непрозрачность фона карточки"_s; }
    QString cardOpacityHint() const override { return u"Просвечивает ли фон сквозь карточку."_s; }
    // The two credit lines stay in English in both languages.
    QString aboutTagline() const override {
        return u"Kelmor TV — order status board and remote for Kelmor POS"_s;
    }
    QString aboutMadeFor() const override {
        return u"Made for restaurants and cafés that work with Kelmor"_s;
    }

    // Sound tab: announcement, chime, voice, music
    QString announcement() const override { return u"Объявление заказа"_s; }
    QString announcementHint() const override {
        return u"Когда заказ готов, телевизор произносит его номер вслух."_s;
    }
    QString announcementDisabled() const override {
        return u"Объявление выключено — когда заказ готов, телевизор молчит."_s;
    }
    QString volumePercent(int percent) const override {
        // For 70 this gives "Громкость: 70%".
        return u"Громкость: "_s + QString::number(percent) + u"%"_s;
    }
    QString testAnnouncement() const override { return u"ПРОВЕРИТЬ"_s; }
    QString testAnnouncementHint() const override {
        // The sample number 123 is written into the text, so it must match the number the TV
        // speaks in the test. voiceHelpIntro() uses the same number for its example.
        return u"Телевизор произнесёт «123 готов» — так вы проверите, что звук есть."_s;
    }
    QString announcementPlaying() const override { return u"На телевизоре звучит объявление..."_s; }
    QString chimePlaying() const override { return u"Звучит на телевизоре..."_s; }
    QString ownVoice() const override { return u"Своим голосом"_s; }
    QString ownVoiceHelpTooltip() const override { return u"Как должны называться файлы"_s; }
    QString voiceFilesUploaded(int count) const override {
        // The count is closed by a full stop and a second sentence about the missing files. For
        // 12: "Загружено файлов: 12. Недостающие берутся из стандартного голоса." A partial set is
        // therefore presented as normal, not as an error.
        return u"Загружено файлов: "_s + QString::number(count) +
               u". Недостающие берутся из стандартного голоса."_s;
    }
    QString voiceFolderHint() const override {
        return u"При выборе папки на телевизор отправятся все звуковые файлы из неё."_s;
    }
    QString pickFolder() const override { return u"ВЫБРАТЬ ПАПКУ"_s; }
    QString pickVoiceFolderTitle() const override { return u"Выберите папку со звуковыми файлами"_s; }
    QString uploading() const override { return u"Отправка..."_s; }
    QString addSingleFile() const override { return u"ДОБАВИТЬ ОТДЕЛЬНЫЙ ФАЙЛ"_s; }
    QString noVoiceFiles() const override { return u"Звуковые файлы ещё не загружены."_s; }
    QString noSupportedFilesInFolder() const override {
        return u"В этой папке нет подходящих звуковых файлов"_s;
    }
    QString backgroundMusic() const override { return u"Фоновая музыка"_s; }
    QString backgroundMusicHint() const override {
        // Playback lives on the TV, so closing the remote does not stop it. The second sentence
        // tells users that the drop in volume during an announcement is intended.
        return u"Музыка играет на телевизоре — она продолжится, даже если пульт унесли или выключили. Во время объявления громкость сама понижается."_s;
    }
    QString musicAutoPlay() const override { return u"Включать при запуске телевизора"_s; }
    QString musicAutoPlayHint() const override { return u"После отключения света музыка начнётся сама."_s; }
    QString addMusic() const override { return u"ДОБАВИТЬ МУЗЫКУ"_s; }
    // A list kept by hand, like backgroundFormatsHint(). It is for music; the formats for voice
    // files are named separately in voiceHelpTotal().
    QString musicFormatsHint() const override { return u"Поддерживаются: mp3 · m4a · aac · wav · ogg."_s; }
    QString noTracks() const override { return u"Треки ещё не загружены."_s; }
    QString notPlaying() const override { return u"Не играет"_s; }

    // Sound tab: how to name the voice files
    QString voiceHelpTitle() const override { return u"Как называть звуковые файлы"_s; }
    QString voiceHelpIntro() const override {
        // Shows the rule for splitting a number: 123 becomes 100, 20 and 3, each a separate
        // recording, followed by the word for "ready". This is why a small set of files can speak
        // many numbers.
        return u"Номер заказа произносится по частям. Например 123 — «100», «20», «3» и в конце «готов»."_s;
    }
    QString voiceHelpFilesNeeded() const override { return u"Нужные файлы:"_s; }
    QString voiceHelpUnits() const override { return u"единицы"_s; }
    QString voiceHelpTens(const QString& examples) const override {
        // The brackets belong to this text and the argument brings only the list: "10, 20" gives
        // "десятки (10, 20)".
        return u"десятки ("_s + examples + u")"_s;
    }
    QString voiceHelpHundred() const override { return u"сто"_s; }
    QString voiceHelpThousand() const override { return u"тысяча"_s; }
    QString voiceHelpReadyWord() const override { return u"слово «готов»"_s; }
    QString voiceHelpTotal() const override {
        return u"Всего 20 файлов. Расширение не важно — подойдут mp3, m4a, wav, ogg, лишь бы имя было верным (например, 20.wav тоже работает)."_s;
    }
    QString voiceHelpMissingFile() const override {
        // The fallback works for each part and not for the whole number, so one announcement can
        // mix the user's recordings with the built-in voice.
        return u"Если какого-то файла нет, эта часть произносится стандартным голосом из программы — объявление не сломается."_s;
    }
    QString voiceHelpUnderstood() const override { return u"ПОНЯТНО"_s; }

    // Sound tab: live broadcast
    QString liveBroadcast() const override { return u"Прямая трансляция"_s; }
    QString liveBroadcastHint() const override {
        return u"Любой звук, играющий на этом компьютере, будет слышен на телевизоре — Spotify, браузер, неважно. Задержка задаётся ниже: обычно меньше десятой доли секунды."_s;
    }
    QString captureDevice() const override { return u"С какого устройства транслировать"_s; }
    QString captureDeviceDefault() const override { return u"Устройство Windows по умолчанию"_s; }
    QString captureDeviceIsDefault(const QString& deviceName) const override {
        // The mark follows the name, so the name stays at the start of its entry in the list:
        // "Динамики" gives "Динамики (по умолчанию)".
        return deviceName + u" (по умолчанию)"_s;
    }
    QString captureDeviceHint() const override {
        // "Loopback" here means recording the sound a computer is playing, and has nothing to do
        // with the loopback address in loopbackBody(). Because the sound is taken from the output
        // device, its volume also sets how loud the TV is, hence the advice to use a separate
        // device when the room should be quiet.
        return u"Если убавить громкость на компьютере, звук на телевизоре тоже станет тише — так работает loopback. Если в зале нужна тишина: выведите звук на отдельное устройство (виртуальный кабель или пустой USB-адаптер) и выберите его в этом списке."_s;
    }
    QString refreshDevices() const override { return u"Обновить список устройств"_s; }
    QString refreshTvStatus() const override { return u"Обновить состояние телевизора"_s; }
    QString refreshList() const override { return u"Обновить список"_s; }
    QString previousTrack() const override { return u"Предыдущий трек"_s; }
    QString nextTrack() const override { return u"Следующий трек"_s; }
    QString playMusic() const override { return u"Воспроизвести"_s; }
    QString pauseMusic() const override { return u"Пауза"_s; }
    // The colon keeps the file name unchanged, and the name tells a screen reader which of several
    // identical buttons this is. disconnectRemoteNamed() does the same for remotes.
    QString deleteFileNamed(const QString& name) const override { return u"Удалить: "_s + name; }
    QString disconnectRemoteNamed(const QString& name) const override { return u"Отключить: "_s + name; }
    QString broadcastToAllTvs() const override { return u"Играть на всех телевизорах"_s; }
    QString broadcastToAllTvsOn(int count) const override {
        // Counts the TVs found so far, which is not necessarily the number that will play. After
        // the start, broadcastStarted() or broadcastStartedPartly() reports the real figure.
        return u"Будет отправлено на найденные тв.: "_s + QString::number(count);
    }
    QString broadcastToAllTvsOff() const override {
        return u"Будет отправлено только на выбранный телевизор"_s;
    }
    QString startBroadcast() const override { return u"НАЧАТЬ ТРАНСЛЯЦИЮ НА ТВ"_s; }
    QString stopBroadcast() const override { return u"ОСТАНОВИТЬ ТРАНСЛЯЦИЮ"_s; }
    QString broadcastingFormat(const QString& format) const override { return u"Транслируется: "_s + format; }
    QString broadcastDelay(int ms) const override { return u"Задержка: "_s + QString::number(ms) + u" мс"_s; }
    QString broadcastDelayHint() const override {
        // The delay gives each TV time to receive the sound before the common moment of playing
        // it. A wired network varies less, so a smaller value can be enough there.
        return u"Каждый ТВ играет звук с этой задержкой — все одновременно. В проводной сети её можно уменьшить."_s;
    }
    QString liveAudioOffset(int ms) const override {
        // QString::number() writes the minus sign itself, so -40 gives "Сдвиг живого звука на этом
        // ТВ: -40 мс". A positive value gets no plus sign.
        return u"Сдвиг живого звука на этом ТВ: "_s + QString::number(ms) + u" мс"_s;
    }
    QString liveAudioOffsetHint() const override {
        // Explains the sign: speakers that lag need a negative offset, which makes this TV play
        // earlier. With speakers 40 ms late, -40 brings them level with the others.
        return u"Для ТВ с запаздывающими колонками (например, через HDMI) — отрицательное значение: звук играет раньше."_s;
    }
    QString broadcastTvInStep(const QString& tv, const QString& offsetMs, int lateEvents,
                              int driftFrames) const override {
        // With "Зал", "0.4", 2 and 15 this gives "Зал: разница часов 0.4 мс · опозданий 2 ·
        // поправка 15 кадр." The offset comes as text because the caller chooses its decimals and
        // sign; the two counters are whole numbers and are converted here. Both are ints, so their
        // order must be kept.
        return tv + u": разница часов "_s + offsetMs + u" мс · опозданий "_s + QString::number(lateEvents) +
               u" · поправка "_s + QString::number(driftFrames) + u" кадр."_s;
    }
    QString broadcastTvPlain(const QString& tv) const override {
        return tv + u": простой поток — без синхронизации"_s;
    }
    QString broadcastStarted(int count) const override {
        return u"Трансляция началась на "_s + QString::number(count) + u" тв."_s;
    }
    QString broadcastStartedPartly(int started, int failed) const override {
        // For started = 2 and failed = 1: "Началась на 2 тв., на 1 не удалось". The subject, the
        // broadcast, is left out, so the text needs the broadcast section around it to be
        // understood.
        return u"Началась на "_s + QString::number(started) + u" тв., на "_s + QString::number(failed) +
               u" не удалось"_s;
    }
    QString broadcastSelectTvFirst() const override { return u"Сначала выберите телевизор"_s; }
    QString computerAddressUnknown() const override {
        return u"Не удалось определить сетевой адрес компьютера"_s;
    }
    QString broadcastPortBusy(int port) const override {
        // The busy port is given as a possible cause only ("возможно"), since a start can fail for
        // other reasons. No group separators are added, so 40000 appears as "40000", the way it
        // would be typed.
        return u"Не удалось начать трансляцию. Возможно, порт "_s + QString::number(port) + u" занят."_s;
    }
    QString captureFailed() const override {
        return u"Не удалось перехватить звук. Проверьте аудиоустройство."_s;
    }
    QString broadcastBusy() const override {
        // Starting and stopping take time, and a press in between is answered with this text. It
        // asks the user to wait and does not report a failure.
        return u"Трансляция ещё запускается или останавливается. Повторите чуть позже."_s;
    }

    // TV screen overlays and connection badge
    QString pairingCodeTitle() const override { return u"Код для подключения пульта"_s; }
    QString newRemoteTitle() const override { return u"Новый пульт хочет подключиться"_s; }
    QString newRemoteBody() const override {
        // Tells staff what each answer leads to, including silence: no reply within a minute
        // counts as a refusal. The remote shows the same outcome through pairingWaitExpired().
        return u"Если разрешить, на экране появится код подключения. Если не ответить в течение минуты, запрос будет отклонён."_s;
    }
    QString newRemoteAllow() const override { return u"РАЗРЕШИТЬ"_s; }
    QString newRemoteDeny() const override { return u"ОТКЛОНИТЬ"_s; }
    // The caller joins name and address into one string beforehand, so staff can compare both with
    // the device in front of them before they allow it.
    QString newRemoteFrom(const QString& who) const override { return u"Запрашивает пульт: "_s + who; }
    QString uploadNoSpace() const override {
        return u"Файл не сохранён — в памяти телевизора недостаточно места. Удалите ненужные файлы и попробуйте снова."_s;
    }
    QString pairingClosedTitle() const override { return u"Код подключения скрыт"_s; }
    QString pairingClosedBody() const override {
        // Gives two ways back to a code, with or without a remote already paired. The five presses
        // of the "down" button are written into the sentence, so a change of that gesture has to
        // be made here too.
        return u"Введено слишком много неверных кодов. Чтобы показать новый код, нажмите кнопку «вниз» на пульте телевизора 5 раз или запросите код с подключённого пульта."_s;
    }
    QString statusNotConfigured() const override { return u"Не настроено"_s; }
    QString statusConnecting() const override { return u"Подключение"_s; }
    QString statusNoConnection() const override { return u"Нет связи"_s; }

    // TV screen: idle picture and the mode-change question
    QString idleContactLine() const override { return u"Kelmor — система заказов для ресторанов и кафе"_s; }
    QString modeChangeTitle() const override { return u"Изменить режим устройства?"_s; }
    QString modeChangeBody() const override {
        // States the consequences before the choice: the TV stops showing orders at once, which
        // matters if the question was opened by accident during service.
        return u"Телевизор перестанет показывать заказы и откроется окно выбора режима."_s;
    }
    QString modeChangeNo() const override { return u"НЕТ"_s; }
    QString modeChangeYes() const override { return u"ДА, ИЗМЕНИТЬ"_s; }

    // Mode chooser: title, hint and the two mode cards
    QString chooseDeviceMode() const override { return u"Выберите режим устройства"_s; }
    QString modeChangeableLater() const override { return u"Позже можно изменить"_s; }
    QString tvModeTitle() const override { return u"Режим ТВ"_s; }
    QString tvModeDescription() const override {
        return u"Устанавливается на телевизор для показа заказов"_s;
    }
    QString remoteModeTitle() const override { return u"Пульт"_s; }
    QString remoteModeDescription() const override {
        return u"Для настройки и управления телевизором — телефон или компьютер"_s;
    }

    // All TVs at a glance, and the picture of the selected TV
    QString tvPictureTitle() const override { return u"На экране телевизора"_s; }
    QString tvPictureHint() const override { return u"Что телевизор показывает сейчас"_s; }
    QString tvPictureRefresh() const override { return u"Обновить снимок"_s; }
    QString tvPictureNone() const override { return u"Снимок не получен — телевизор не ответил"_s; }
    QString tabOverview() const override { return u"Все телевизоры"_s; }
    QString overviewHint() const override {
        return u"Найденные и подключённые телевизоры. Выберите, каким управлять"_s;
    }
    QString overviewRefresh() const override { return u"Обновить все"_s; }
    QString overviewEmpty() const override { return u"Телевизоры пока не найдены"_s; }
    QString overviewOk() const override { return u"Работает"_s; }
    // One text for two different troubles, a lost POS connection and a picture that no longer
    // updates. The TV itself answers in both cases, which separates them from overviewDown().
    QString overviewWarn() const override { return u"Нет связи с POS или экран не обновляется"_s; }
    QString overviewDown() const override { return u"Не отвечает"_s; }
    // Names the next step along with the state, because until it is paired by code this TV cannot
    // be controlled from the remote.
    QString overviewNotPaired() const override { return u"Не подключён — подключите по коду"_s; }
};

const AppStrings& ruStrings() {
    // A local static is constructed on the first call, and C++ guarantees that this happens once
    // even when several threads call together. It is destroyed at program exit, so destructors of
    // other static objects should not ask for texts. The empty braces are enough because the class
    // has no data members.
    static const Ru instance{};
    return instance;
}
