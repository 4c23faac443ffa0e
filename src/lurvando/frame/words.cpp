#include "lurvando/frame/words.h"

#include <cstddef>

namespace lurvando {
namespace {

struct Entry {
    int index;
    const char* text;
};

// One entry a line: the index, the text as shown, and its role.
constexpr Entry kEntries[] = {
    {1, "Проекты"},  // title of the project list
    {2, "Нажмите \"+\", чтобы добавить актеров или объекты"},  // hint on an objects list holding only the background
    {3, "Актеры и объекты"},  // label above the objects of a scene
    {4, "Копировать"},  // menu entry: copy
    {5, "Удалить"},  // menu entry: delete
    {6, "Переименовать"},  // menu entry: rename
    {7, "Новая группа"},  // menu entry: new group
    {8, "Новая сцена"},  // menu entry: new scene
    {9, "Опции проекта"},  // menu entry and title: project options
    {10, "Выбрать все"},  // selection menu: select all
    {11, "Отменить все"},  // selection menu: deselect all
    {12, "В этом списке пока нет элементов. Пожалуйста, добавьте сначала несколько."},  // notice: nothing to select
    {13, "Переименовать актера или объекта"},  // title: rename an object or group
    {14, "Название актера или объекта"},  // label: object name
    {15, "Данное имя уже используется, пожалуйста, выберите другое"},  // validator: name taken
    {16, "ОК"},  // dialog button: OK
    {17, "ОТМЕНИТЬ"},  // dialog button: cancel
    {18, "Пожалуйста, введите текст"},  // validator: empty name
    {19, "Копирован <count> актер или объект"},  // notice: one object copied
    {20, "Копировано <count> актеров или объектов"},  // notice: several objects copied
    {21, "Удален <count> актер или объект"},  // notice: one object deleted
    {22, "Удалено <count> актеров или объектов"},  // notice: several objects deleted
    {23, "Группа"},  // default group name
    {24, "Новая группа"},  // title: new group dialog
    {25, "Название группы"},  // label: group name
    {26, "Новая сцена"},  // title: new scene dialog
    {27, "Название сцены"},  // label: scene name
    {28, "Сцена"},  // default scene name
    {29, "Новый актер или объект"},  // title: new object dialog
    {30, "Фон"},  // name of the background object
    {31, "Переименовать сцену"},  // title: rename scene
    {32, "Копирована <count> сцена"},  // notice: one scene copied
    {33, "Копировано <count> сцен"},  // notice: several scenes copied
    {34, "Удалена <count> сцена"},  // notice: one scene deleted
    {35, "Удалено <count> сцен"},  // notice: several scenes deleted
    {36, "Импортировать проект"},  // menu entry: import project
    {37, "Удален <count> проект"},  // notice: one project deleted
    {38, "Удалено <count> проектов"},  // notice: several projects deleted
    {39, "Переименовать проект"},  // title: rename project
    {40, "Название проекта"},  // label: project name
    {41, "Сортировка"},  // menu entry: list shown by last opening
    {42, "Без сортировки"},  // menu entry: list shown by creation
    {43, "Мой проект"},  // name of the sample project and default project name
    {44, "Описание"},  // options label: description
    {45, "Примечание и авторы"},  // options label: note and authors
    {46, "Сохранять исходное соотношение сторон"},  // options switch: keep the aspect ratio
    {47, "Выложить проект"},  // options row: publish
    {48, "Сохранить проект на устройство"},  // options row: save to the device
    {49, "Подробнее"},  // options row: more
    {50, "Удалить проект"},  // options button: delete the project
    {51, "Эта возможность появится в следующих версиях"},  // notice: publish and more are not available yet
    {52, "Сохранение проекта началось, пожалуйста, подождите"},  // notice: export started
    {53, "Проект сохранен на устройство"},  // notice: export finished
    {54, "Вы действительно хотите удалить этот проект?"},  // question before deleting a project
    {55, "НЕТ"},  // question dialog: default cancel label
    {56, "ДА"},  // question dialog: default confirm label
    {57, "Когда сцена запускается"},  // caption of the start head
    {58, "Когда нажат этот объект"},  // caption of the touchObject head
    {59, "Когда палец ведет по объекту"},  // caption of the movedObject head
    {60, "Когда отпущен этот объект"},  // caption of the onTouchObject head
    {61, "Когда нажат экран"},  // caption of the touchScreen head
    {62, "Когда палец движется по экрану"},  // caption of the movedScreen head
    {63, "Когда отпущен экран"},  // caption of the onTouchScreen head
    {64, "Когда нажата кнопка \"Назад\""},  // caption of the touchBack head
    {65, "Когда вызвана функция"},  // caption of the function head
    {66, "Категории"},  // title of the block categories
    {67, "Использованные"},  // category: used blocks
    {68, "События"},  // category: events
    {69, "Управление"},  // category: control
    {70, "Физика"},  // category: physics
    {71, "Звуки"},  // category: sounds
    {72, "Внешность"},  // category: images and looks
    {73, "Перо"},  // category: pen
    {74, "Данные"},  // category: data
    {75, "Устройство"},  // category: device
    {76, "Когда объект сталкивается с"},  // caption of the collision head
    {77, "Когда объект перестает касаться"},  // caption of the endedCollision head
    {78, "Когда фон меняется на"},  // caption of the changeBackground head
    {79, "Функция"},  // name of a scene's first function
    {80, "Когда я запускаюсь как клон"},  // caption of the startClone head
    {81, "Когда условие истинно"},  // caption of the whenTheTruth head
    {82, "Создать клон"},  // caption of the clone block
    {83, "Удалить этот клон"},  // caption of the deleteClone block
    {84, "Дать клону имя"},  // caption of the addNameClone block
    {85, "любым объектом"},  // choice label: any object (collision)
    {86, "Вызвать функцию"},  // caption of the broadcastFunction block
    {87, "Новый..."},  // choice label: nothing chosen, or create a new item
    {88, "Вызвать функцию и ждать"},  // caption of the broadcastFunctionAndWait block
    {89, "Вызвать у всех объектов"},  // caption of the broadcastFun>allObjects block
    {90, "себя"},  // choice label: no object, the running object itself
    {91, "Вызвать функцию у всех клонов"},  // caption of the broadcastFun>allClones block
    {92, "Вызвать у объекта и его клонов"},  // caption of the broadcastFun>objectAndClones block
    {93, "Вызвать функцию у объекта"},  // caption of the broadcastFun>object block
    {94, "Вызвать у клонов объекта"},  // caption of the broadcastFun>clones block
    {95, "Комментарий"},  // default text of the commentary block
    {96, "Вызвать у клонов с именем"},  // caption of the broadcastFun>nameClone block
    {97, "функцию"},  // caption before a function choice
    {98, "Нажать на этот объект"},  // caption of the blockTouch block
    {99, "Нажать на экран"},  // caption of the blockTouchScreen block
    {100, "Если"},  // caption of the if block
    {101, "Иначе"},  // caption of the else block
    {102, "Конец условия"},  // caption of the endIf block
    {103, "Повторить"},  // caption of the repeat block
    {104, "раз"},  // caption after a repeat count
    {105, "Повторять, пока"},  // caption of the repeatIsTrue block
    {106, "Конец повтора"},  // caption of the endRepeat block
    {107, "Считать от"},  // caption of the for block
    {108, "до"},  // caption between the bounds of the for block
    {109, "в переменную"},  // caption before the variable of for and foreach
    {110, "Конец счета"},  // caption of the endFor block
    {111, "Для каждого элемента списка"},  // caption of the foreach block
    {112, "Конец перебора"},  // caption of the endForeach block
    {113, "Таймер: повторить"},  // caption of the timer block
    {114, "этот скрипт"},  // choice label: this script
    {115, "все скрипты"},  // choice label: all scripts
    {116, "другие скрипты"},  // choice label: other scripts
    {117, "раз с интервалом"},  // caption between the count and the interval of the timer block
    {118, "секунд"},  // caption after a time in seconds
    {119, "Конец таймера"},  // caption of the endTimer block
    {120, "Повторять всегда"},  // caption of the cycleForever block
    {121, "Конец вечного цикла"},  // caption of the endCycleForever block
    {122, "Ждать, пока"},  // caption of the waitIfTrue block
    {123, "касание"},  // choice label: the last touch point
    {124, "случайная позиция"},  // choice label: a random point
    {125, "Конец ожидания"},  // caption of the endWait block
    {126, "Выполнить код Lua"},  // caption of the lua block
    {127, "Открыть ссылку"},  // caption of the openLink block
    {128, "Показать уведомление"},  // caption of the showToast block
    {129, "Остановить все таймеры"},  // caption of the cancelAllTimers block
    {130, "Перейти к сцене"},  // caption of the runScene block
    {131, "Завершить игру"},  // caption of the exitGame block
    {132, "Установить позицию"},  // caption of the setPosition block
    {133, "влево-вправо"},  // choice label: rotation left and right only
    {134, "вращается"},  // choice label: the body may rotate
    {135, "не вращается"},  // choice label: the body has a fixed rotation
    {136, "x:"},  // caption before an x value
    {137, "y:"},  // caption before a y value
    {138, "Установить x"},  // caption of the setPositionX block
    {139, "Изменить x на"},  // caption of the editPositionX block
    {140, "Установить y"},  // caption of the setPositionY block
    {141, "Изменить y на"},  // caption of the editPositionY block
    {142, "Плавно переместиться за"},  // caption of the transitionPosition block
    {143, "секунд в точку"},  // caption between the time and the point of transitionPosition
    {144, "Пройти"},  // caption of the goSteps block
    {145, "шагов"},  // caption after a number of steps
    {146, "Установить направление"},  // caption of the setRotate block
    {147, "градусов"},  // caption after an angle
    {148, "Повернуть влево на"},  // caption of the editRotateLeft block
    {149, "Повернуть вправо на"},  // caption of the editRotateRight block
    {150, "Переместиться к"},  // caption of the goTo block
    {151, "Повернуться к объекту"},  // caption of the setRotateToObject block
    {152, "Переместить на передний план"},  // caption of the toFrontLayer block
    {153, "Переместить на задний план"},  // caption of the toBackLayer block
    {154, "Установить размер"},  // caption of the setSize block
    {155, "%"},  // caption after a percentage
    {156, "Изменить размер на"},  // caption of the editSize block
    {157, "Установить прозрачность"},  // caption of the setAlpha block
    {158, "Изменить прозрачность на"},  // caption of the editAlpha block
    {159, "Установить яркость"},  // caption of the setBrightness block
    {160, "Изменить яркость на"},  // caption of the editBrightness block
    {161, "Установить цвет"},  // caption of the setColor block
    {162, "Изменить цвет на"},  // caption of the editColor block
    {163, "Скрыть"},  // caption of the hide block
    {164, "Показать"},  // caption of the show block
    {165, "Следующее изображение"},  // caption of the nextImage block
    {166, "Предыдущее изображение"},  // caption of the previousImage block
    {167, "Установить изображение номер"},  // caption of the setImageToId block
    {168, "Установить фон номер"},  // caption of the setImageBackgroundToId block
    {169, "Установить изображение"},  // caption of the setImageToName block
    {170, "Установить фон"},  // caption of the setImageBackgroundToName block
    {171, "Загрузить картинку по ссылке"},  // caption of the getLinkImage block
    {172, "Думать"},  // caption of the thinkTime block
    {173, "Сказать"},  // caption of the sayTime block
    {174, "в течение"},  // caption before a duration
    {175, "Воспроизвести звук"},  // caption of the playSound block
    {176, "Остановить звук"},  // caption of the stopSound block
    {177, "Остановить все звуки"},  // caption of the stopAllSounds block
    {178, "появление"},  // choice label: particle effect in
    {179, "исчезновение"},  // choice label: particle effect out
    {180, "Установить громкость"},  // caption of the setVolumeSound block
    {181, "Изменить громкость на"},  // caption of the editVolumeSound block
    {182, "Вибрировать"},  // caption of the vibration block
    {183, "включить"},  // choice label: on
    {184, "выключить"},  // choice label: off
    {185, "Задать тип тела"},  // caption of the addBody block
    {186, "Установить массу"},  // caption of the setWeight block
    {187, "Установить упругость"},  // caption of the setElasticity block
    {188, "Установить трение"},  // caption of the setFriction block
    {189, "Установить точность контура"},  // caption of the setTextelCoarseness block
    {190, "Сила тяжести объекта"},  // caption of the setGravityScale block
    {191, "Установить вращение тела"},  // caption of the setTypeRotate block
    {192, "Гравитация для всех объектов"},  // caption of the setGravityAllObjects block
    {193, "Установить скорость"},  // caption of the speedStepsToSecoond block
    {194, "Прыгнуть"},  // caption of the jump block
    {195, "Прыгнуть по x"},  // caption of the jumpX block
    {196, "Прыгнуть по y"},  // caption of the jumpY block
    {197, "Прыгнуть по y, если стоит"},  // caption of the jumpYIf block
    {198, "Вращать влево всегда"},  // caption of the rotateLeftForever block
    {199, "Вращать вправо всегда"},  // caption of the rotateRightForever block
    {200, "Показать контуры тел"},  // caption of the showHitboxes block
    {201, "Скрыть контуры тел"},  // caption of the hideHitboxes block
    {202, "Установить переменную"},  // caption of the setVariable block
    {203, "значение"},  // caption before a value
    {204, "Изменить переменную"},  // caption of the editVariable block
    {205, "на"},  // caption before an amount
    {206, "Показать переменную"},  // caption of the showVariable block
    {207, "Показать с настройками"},  // caption of the showVariable2 block
    {208, "размер:"},  // caption before a text size
    {209, "цвет:"},  // caption before a colour text
    {210, "по центру"},  // choice label: align centre
    {211, "по левому краю"},  // choice label: align left
    {212, "по правому краю"},  // choice label: align right
    {213, "выравнивание:"},  // caption before an alignment choice
    {214, "Скрыть переменную"},  // caption of the hideVariable block
    {215, "Сохранить переменную"},  // caption of the saveVariable block
    {216, "Прочитать переменную"},  // caption of the readVariable block
    {217, "Отправить GET-запрос"},  // caption of the getRequest block
    {218, "и записать ответ в"},  // caption before the answer variable of getRequest
    {219, "Добавить"},  // caption of the addElementArray block
    {220, "в список"},  // caption before a list choice
    {221, "Удалить из списка"},  // caption of the deleteElementArray block
    {222, "сохранить"},  // choice label: keep the file
    {223, "удалить"},  // choice label: delete the file
    {224, "элемент номер"},  // caption before an element index
    {225, "Очистить список"},  // caption of the deleteAllElementsArray block
    {226, "Сохранить список"},  // caption of the saveArray block
    {227, "Прочитать список"},  // caption of the readArray block
    {228, "Вставить"},  // caption of the pasteElementArray block
    {229, "на место"},  // caption before an insert position
    {230, "Заменить в списке"},  // caption of the replaceElementArray block
    {231, "Взять столбец"},  // caption of the columnStorageToArray block
    {232, "из текста"},  // caption before a source text
    {233, "Следить камерой за объектом"},  // caption of the focusCameraToObject block
    {234, "Перестать следить камерой"},  // caption of the removeFocusCameraToObject block
    {235, "Закрепить объект на экране"},  // caption of the removeObjectCamera block
    {236, "Вернуть объект под камеру"},  // caption of the insertObjectCamera block
    {237, "Закрепить переменную"},  // caption of the removeVariableCamera block
    {238, "Вернуть переменную под камеру"},  // caption of the insertVariableCamera block
    {239, "Оставить отпечаток"},  // caption of the stamp block
    {240, "Очистить рисунок"},  // caption of the clearPen block
    {241, "Опустить перо"},  // caption of the lowerPen block
    {242, "Поднять перо"},  // caption of the raisePen block
    {243, "Установить цвет пера"},  // caption of the setColorPen block
    {244, "Установить толщину пера"},  // caption of the setSizePen block
    {245, "красный:"},  // caption before a red component
    {246, "зеленый:"},  // caption before a green component
    {247, "синий:"},  // caption before a blue component
    {248, "Установить цвет фона"},  // caption of the setBackgroundColor block
    {249, "Новая переменная"},  // title: new variable dialog
    {250, "Название"},  // subtitle of the variable and list dialogs
    {251, "Переменная"},  // base of a new variable's default name
    {252, "Для всех объектов"},  // option: a project variable or list
    {253, "Только для этого объекта"},  // option: a variable or list of this object
    {254, "Новый список"},  // title: new list dialog
    {255, "Список"},  // base of a new list's default name
    {256, "Переименовать функцию..."},  // choice row: rename the cell's function
    {257, "Новая функция"},  // title: new function dialog
    {258, "Название функции"},  // subtitle of the new function dialog
    {259, "Функция"},  // base of a new function's default name
    {260, "Переименовать функцию"},  // title: rename function dialog
    {261, "Копировать"},  // block menu: copy
    {262, "Удалить"},  // block menu: delete
    {263, "Выключить"},  // block menu: switch off
    {264, "Включить"},  // block menu: switch on
    {265, "Переключить"},  // top menu entry and title: switch blocks on or off
    {266, "Проект импортирован"},  // notice: project imported
    {267, "В этом файле нет проекта"},  // notice: archive without a project
    {268, "Переименовать изображение"},  // title: rename image
    {269, "Название изображения"},  // label: image name
    {270, "Переименовать звук"},  // title: rename sound
    {271, "Название звука"},  // label: sound name
    {272, "Редактор формул"},  // title of the formula editor
    {273, "Функции"},  // keypad key and pad title: functions
    {274, "Свойства"},  // keypad key: properties
    {275, "Устройство"},  // keypad key and pad title: device
    {276, "Логика"},  // keypad key and pad title: logics
    {277, "Данные"},  // keypad key and pad title: data
    {278, "Текст"},  // keypad key: text entry
    {279, "Значение"},  // keypad key: show the value
    {280, "Новый текст"},  // title: insert a text
    {281, "Изменить текст"},  // title: edit a text
    {282, "Введите текст"},  // label of the text entry
    {283, "Было"},  // colour chooser: old colour
    {284, "Стало"},  // colour chooser: new colour
    {285, "Красный"},  // colour chooser: red
    {286, "Зеленый"},  // colour chooser: green
    {287, "Синий"},  // colour chooser: blue
    {288, "Код цвета"},  // colour chooser: colour text field
    {289, "ОТМЕНА"},  // colour chooser and data pad: cancel
    {290, "ПРИМЕНИТЬ"},  // colour chooser: apply
    {291, "Свойства объекта"},  // title of the properties pad
    {292, "Математика"},  // functions pad section: maths
    {293, "синус"},  // token: sinus
    {294, "косинус"},  // token: cosine
    {295, "тангенс"},  // token: tangent
    {296, "натуральный логарифм"},  // token: naturalLogarithm
    {297, "десятичный логарифм"},  // token: decimalLogarithm
    {298, "пи"},  // token: pi
    {299, "корень"},  // token: root
    {300, "случайное число"},  // token: random
    {301, "модуль"},  // token: absoluteValue
    {302, "округлить"},  // token: round
    {303, "остаток от деления"},  // token: modulo
    {304, "арксинус"},  // token: arcsine
    {305, "арккосинус"},  // token: arccosine
    {306, "арктангенс"},  // token: arctangent
    {307, "арктангенс2"},  // token: arctangent2
    {308, "экспонента"},  // token: exponent
    {309, "степень"},  // token: degree
    {310, "округлить вниз"},  // token: roundDown
    {311, "округлить вверх"},  // token: roundUp
    {312, "максимум"},  // token: maximum
    {313, "минимум"},  // token: minimum
    {314, "если то иначе"},  // token: ternaryExpression
    {315, "Тексты"},  // functions pad section: texts
    {316, "длина"},  // token: length
    {317, "символ из текста"},  // token: characterFromText
    {318, "соединить"},  // token: connect and connect2
    {319, "регулярное выражение"},  // token: regularExpression
    {320, "весь список"},  // token: levelingArray
    {321, "Списки"},  // functions pad section: lists
    {322, "длина списка"},  // token: lengthArray
    {323, "элемент списка"},  // token: elementArray
    {324, "список содержит"},  // token: containsArray
    {325, "номер элемента в списке"},  // token: indexArray
    {326, "Списки: создайте список, чтобы пользоваться этими функциями"},  // functions pad section: no list yet
    {327, "Внешность"},  // properties pad section: looks
    {328, "прозрачность"},  // token: transparency
    {329, "яркость"},  // token: brightness
    {330, "цвет"},  // token: color
    {331, "номер изображения"},  // token: numberImage
    {332, "название изображения"},  // token: nameImage
    {333, "количество изображений"},  // token: countImages
    {334, "Движение"},  // properties pad section: motion
    {335, "позиция x"},  // token: positionX
    {336, "позиция y"},  // token: positionY
    {337, "размер"},  // token: size
    {338, "направление"},  // token: direction
    {339, "направление взгляда"},  // token: directionView
    {340, "слой"},  // reserved object value: layer (no token uses it)
    {341, "касается объекта"},  // token: touchesObject
    {342, "касается края"},  // token: touchesEdge
    {343, "нажат пальцем"},  // token: touchesFinger
    {344, "скорость x"},  // token: speedX
    {345, "скорость y"},  // token: speedY
    {346, "угловая скорость"},  // token: angularVelocity
    {347, "Экран"},  // device pad section: screen
    {348, "цвет экрана в точке"},  // token: displayPositionColor
    {349, "язык"},  // token: language
    {350, "Касания"},  // device pad section: touches
    {351, "касание x"},  // token: touchDisplayX
    {352, "касание y"},  // token: touchDisplayY
    {353, "экран нажат"},  // token: touchDisplay
    {354, "касание x номер"},  // token: touchDisplayXId
    {355, "касание y номер"},  // token: touchDisplayYId
    {356, "нажато касание номер"},  // token: touchDisplayId
    {357, "количество касаний"},  // token: countTouchDisplay
    {358, "пальцев на экране"},  // token: countTouch
    {359, "номер этого касания"},  // token: indexThisTouch
    {360, "Время"},  // device pad section: time
    {361, "таймер"},  // token: timer
    {362, "год"},  // token: year
    {363, "месяц"},  // token: month
    {364, "день"},  // token: day
    {365, "день недели"},  // token: dayWeek
    {366, "час"},  // token: hour
    {367, "минута"},  // token: minute
    {368, "секунда"},  // token: second
    {369, "Логические операции"},  // logics pad section: logic words
    {370, "и"},  // token: and
    {371, "или"},  // token: or
    {372, "не"},  // token: not
    {373, "истина"},  // token: true, and how true is shown
    {374, "ложь"},  // token: false, and how false is shown
    {375, "Сравнение"},  // logics pad section: comparisons
    {376, "Переменные проекта"},  // data pad section: project variables
    {377, "Переменные объекта"},  // data pad section: object variables
    {378, "Списки проекта"},  // data pad section: project lists
    {379, "Списки объекта"},  // data pad section: object lists
    {380, "удаленная переменная"},  // formula text of a deleted variable
    {381, "удаленный список"},  // formula text of a deleted list
    {382, "Удалить? Блоки, в которых это используется, перестанут работать."},  // data pad: question before deleting
    {383, "УДАЛИТЬ"},  // data pad: confirm deleting
    {384, "Ошибка в формуле"},  // value display: the formula has no value
    {385, "не число"},  // value display: the text "nan"
    {386, "Формула содержит ошибку, исправьте ее"},  // notice: the formula editor cannot close
    {387, "Установить цвет фона по коду"},  // caption of the setBackgroundColorHex block
    {388, "Повернуть экран горизонтально"},  // caption of the setHorizontalOrientation block
    {389, "Повернуть экран вертикально"},  // caption of the setVerticalOrientation block
    {390, "Круговой источник частиц"},  // caption of the createRadialParticle block
    {391, "Частицы с гравитацией"},  // caption of the createLinearParticle block
    {392, "ключ:"},  // caption before an emitter key
    {393, "динамическое"},  // choice label: dynamic body
    {394, "статическое"},  // choice label: static body
    {395, "без физики"},  // choice label: no body
    {396, "изображение:"},  // caption before an emitter image
    {397, "максимум частиц:"},  // emitter parameter: maximum particle count
    {398, "абсолютная позиция:"},  // emitter parameter: absolute position
    {399, "угол:"},  // emitter parameter: angle
    {400, "разброс угла:"},  // emitter parameter: angle variance
    {401, "максимальный радиус:"},  // emitter parameter: maximum radius
    {402, "разброс максимального радиуса:"},  // emitter parameter: maximum radius variance
    {403, "минимальный радиус:"},  // emitter parameter: minimum radius
    {404, "разброс минимального радиуса:"},  // emitter parameter: minimum radius variance
    {405, "вращение в секунду:"},  // emitter parameter: rotation per second
    {406, "разброс вращения в секунду:"},  // emitter parameter: rotation per second variance
    {407, "время жизни частицы:"},  // emitter parameter: particle lifespan
    {408, "разброс времени жизни:"},  // emitter parameter: lifespan variance
    {409, "начальный размер:"},  // emitter parameter: start size
    {410, "разброс начального размера:"},  // emitter parameter: start size variance
    {411, "конечный размер:"},  // emitter parameter: finish size
    {412, "разброс конечного размера:"},  // emitter parameter: finish size variance
    {413, "начальный поворот:"},  // emitter parameter: start rotation
    {414, "разброс начального поворота:"},  // emitter parameter: start rotation variance
    {415, "конечный поворот:"},  // emitter parameter: end rotation
    {416, "разброс конечного поворота:"},  // emitter parameter: end rotation variance
    {417, "скорость:"},  // emitter parameter: speed
    {418, "разброс скорости:"},  // emitter parameter: speed variance
    {419, "разброс позиции по x:"},  // emitter parameter: source position variance x
    {420, "разброс позиции по y:"},  // emitter parameter: source position variance y
    {421, "гравитация по x:"},  // emitter parameter: gravity x
    {422, "гравитация по y:"},  // emitter parameter: gravity y
    {423, "радиальное ускорение:"},  // emitter parameter: radial acceleration
    {424, "разброс радиального ускорения:"},  // emitter parameter: radial acceleration variance
    {425, "тангенциальное ускорение:"},  // emitter parameter: tangential acceleration
    {426, "разброс танг. ускорения:"},  // emitter parameter: tangential acceleration variance
    {427, "Частицы"},  // category: particles
    {428, "начальный цвет:"},  // emitter parameter: start colour
    {429, "разброс начального цвета:"},  // emitter parameter: start colour variance
    {430, "конечный цвет:"},  // emitter parameter: finish colour
    {431, "разброс конечного цвета:"},  // emitter parameter: finish colour variance
    {432, "смешивание источника:"},  // emitter parameter: source blend factor
    {433, "смешивание приемника:"},  // emitter parameter: destination blend factor
    {434, "Установить позицию частиц"},  // caption of the setPositionParticle block
    {435, "Изменить x частиц на"},  // caption of the editPositionXParticle block
    {436, "Изменить y частиц на"},  // caption of the editPositionYParticle block
    {437, "Удалить частицы"},  // caption of the deleteParticle block
    {438, "Удалить все частицы"},  // caption of the deleteAllParticles block
    {439, "Примечание:"},  // caption of the commentary block
    {440, "градусов в секунду"},  // caption after an angular speed
    {441, "зона по x:"},  // caption before the camera's dead zone x
    {442, "зона по y:"},  // caption before the camera's dead zone y
    {443, "адрес:"},  // caption before a web address
    {444, "клон"},  // default clone name
    {445, "имя:"},  // caption before a clone name
    {446, "текст:"},  // caption before a text
    {447, "секунд:"},  // caption before a duration
    {448, "значение:"},  // caption before a value
    {449, "номер:"},  // caption before a number
    {450, "список:"},  // caption before a list choice
    {451, "переменная:"},  // caption before a variable choice
    {452, "объект:"},  // caption before an object choice
    {453, "сцена:"},  // caption before a scene choice
    {454, "звук:"},  // caption before a sound choice
    {455, "фон:"},  // caption before a background choice
    {456, "функция:"},  // caption before a function choice
    {457, "условие:"},  // caption before a condition
    {458, "количество:"},  // caption before a count
    {459, "интервал:"},  // caption before an interval
    {460, "от:"},  // caption before a lower bound
    {461, "до:"},  // caption before an upper bound
    {462, "шаги:"},  // caption before a number of steps
    {463, "направление:"},  // caption before a direction
    {464, "проценты:"},  // caption before a percentage
    {465, "яркость:"},  // caption before a brightness
    {466, "масса:"},  // caption before a mass
    {467, "упругость:"},  // caption before a bounce
    {468, "трение:"},  // caption before a friction
    {469, "точность:"},  // caption before an outline coarseness
    {470, "толщина:"},  // caption before a pen width
    {471, "столбец:"},  // caption before a column number
    {472, "тип тела:"},  // caption before a body type choice
    {473, "позиция камеры x"},  // token: positionCameraX
    {474, "позиция камеры y"},  // token: positionCameraY
    {475, "Точка привязки переменной"},  // caption of the setAnchorVariable block
    // Texts that name a fault the user meets: the file, the reason, and what the screen does now.
    {476, "Файл <file> повреждён, его копия сохранена как <copy>"},  // notice: damaged file, copied aside
    {477, "Не удалось прочитать файл <file>"},  // notice: unreadable file
    {478, "список открыт только для чтения"},  // notice, after 476 or 477: the list is read-only
    {479, "Не удалось открыть окно выбора файла"},  // notice: the file dialog failed to open
    {480, "файл <file> повреждён"},  // reason: a damaged file
    {481, "не удалось прочитать файл <file>"},  // reason: a file that cannot be read
    {482, "это не архив проекта, или архив повреждён"},  // reason: not an archive
    {483, "недопустимое имя в архиве: <file>"},  // reason: an unsafe or foreign name in an archive
    {484, "архив слишком большой"},  // reason: an archive past the size caps
    {485, "не удалось записать файлы проекта"},  // reason: writing failed
    {486, "проект в архиве повреждён"},  // reason: a project tree whose parts do not agree
    {487, "в архиве нет файла <file>"},  // reason: a record file missing from an archive
    {488, "Копия не сделана"},  // notice: a copy failed (a reason follows)
    // Why a game could not be built, after "Ошибка: ".
    {489, "нет параметра <n>"},
    {490, "параметр <n> — не формула"},
    {491, "не выбрана переменная"},
    {492, "не выбрано выравнивание"},
    {493, "не выбрано место"},
    {494, "неизвестное место"},
    {495, "не выбран тип тела"},
    {496, "неизвестный тип тела"},
    {497, "не выбрана функция"},
    {498, "не выбрано изображение фона"},
    {499, "неизвестное событие"},
    {500, "недопустимое значение"},
    {501, "неизвестный элемент формулы"},
    {502, "повреждённый элемент формулы"},
    {503, "в проекте нет сцен"},
    {504, "блок «<block>», объект «<object>», сцена «<scene>»"},  // where a build error stands
    {505, "игру не удалось собрать"},  // a build error without words of its own
    {506, "не выбран режим наложения в параметре <n>"},
    {507, "неизвестный режим наложения в параметре <n>"},
    {508, "Не удаётся воспроизвести звук"},  // notice: a sound preview that cannot be loaded
    {509, "Файл не добавлен"},  // notice: an imported file that could not be copied (a reason follows)
    {510, "файл <file> стал бы слишком большим"},  // reason: a write past what the file's reader takes
    {511, "Изменение не сохранено"},  // notice: a write failed (a reason follows); the screen shows what is stored
    {512, "в архиве ссылка или особый файл вместо файла: <file>"},  // reason: a link or device entry
};

constexpr bool indicesRunFromOne() {
    int expected = 1;
    for (const Entry& e : kEntries)
        if (e.index != expected++) return false;
    return expected - 1 == kWordsLast;
}
static_assert(indicesRunFromOne(), "the words table must hold every index 1..kWordsLast in order");

const std::vector<std::string>& table() {
    static const std::vector<std::string> t = [] {
        std::vector<std::string> v(static_cast<std::size_t>(kWordsLast) + 1);
        for (const Entry& e : kEntries) v[static_cast<std::size_t>(e.index)] = e.text;
        return v;
    }();
    return t;
}

}  // namespace

const std::string& words(int i) {
    const auto& t = table();
    if (i < 1 || i > kWordsLast) return t[0];
    return t[static_cast<std::size_t>(i)];
}

const std::vector<std::string>& wordsTable() { return table(); }

std::string wordsWith(int i, std::initializer_list<std::pair<std::string_view, std::string_view>> marks) {
    std::string text = words(i);
    for (const auto& [mark, value] : marks)
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    return text;
}

std::string countText(int singularIndex, long long count) {
    std::string text = words(count == 1 ? singularIndex : singularIndex + 1);
    const std::string mark = "<count>";
    const std::string number = std::to_string(count);
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + number.size()))
        text.replace(at, mark.size(), number);
    return text;
}

}  // namespace lurvando
