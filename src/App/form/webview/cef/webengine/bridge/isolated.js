// The browser's half of the bridge, in a world of its own that page scripts
// cannot reach: it holds the web channel, takes the page's calls from DOM
// events and sends them on with the frame's address as this world sees it.
// Runs after qwebchannel.js.
(function () {
    'use strict';
    var name = __BRIDGE_NAME__;
    var words = new Uint32Array(4);
    window.crypto.getRandomValues(words);
    // Answers broadcast to every document of the view; this one takes its own.
    var token = Array.prototype.join.call(words, '-');
    var bridge = null;
    var broken = typeof qt === 'undefined' || !qt.webChannelTransport;
    var queue = [];

    // The page's script reads "<id> <1 or 0: success> <code> <response>".
    function answer(id, success, code, response) {
        document.dispatchEvent(new CustomEvent('corvane-bridge-answer',
                                                { detail: id + ' ' + (success ? '1 ' : '0 ') + (Number(code) | 0) + ' ' +
                                                              (response === undefined || response === null ? '' : String(response)) }));
    }

    function refuse(message) {
        if (message.kind === 'query')
            answer(message.id, false, -1, 'bridge unavailable');
    }

    function forward(message) {
        if (message.kind === 'query')
            // Answered while served: the call's own reply, [success, code,
            // response], carries it; else ([]) the answer comes later through
            // replied.
            bridge.query(window.location.href, token, message.id, message.request, function (reply) {
                if (reply && reply.length === 3)
                    answer(message.id, reply[0], reply[1], reply[2]);
            });
        else
            bridge.method(message.method, JSON.stringify(message.args));
    }

    // "q<id> <request>" or "m<JSON of {method, args}>"; null for anything else.
    function parse(text) {
        if (text.charAt(0) === 'q') {
            var space = text.indexOf(' ');
            var id = space > 1 ? text.substring(1, space) : '';
            if (!/^[0-9]{1,15}$/.test(id))
                return null;
            return { kind: 'query', id: Number(id), request: text.substring(space + 1) };
        }
        if (text.charAt(0) === 'm') {
            var m;
            try {
                m = JSON.parse(text.substring(1));
            } catch (e) {
                return null;
            }
            if (!m || typeof m !== 'object' || typeof m.method !== 'string' || !Array.isArray(m.args))
                return null;
            return { kind: 'method', method: m.method, args: m.args };
        }
        return null;
    }

    document.addEventListener('corvane-bridge-call', function (event) {
        if (typeof event.detail !== 'string')
            return;
        var message = parse(event.detail);
        if (!message)
            return;
        if (broken)
            refuse(message);
        else if (bridge)
            forward(message);
        else
            queue.push(message);
    });

    // Areas styled -webkit-app-region: drag or no-drag, in CSS pixels, sent
    // when they change. Only the program's own pages are watched.
    function watchRegions() {
        var last = '';
        var timer = 0;
        function scan() {
            timer = 0;
            var rects = [];
            var all = document.querySelectorAll('*');
            for (var i = 0; i < all.length; ++i) {
                var region = getComputedStyle(all[i]).getPropertyValue('-webkit-app-region');
                if (region !== 'drag' && region !== 'no-drag')
                    continue;
                var r = all[i].getBoundingClientRect();
                if (r.width > 0 && r.height > 0)
                    rects.push([Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height),
                                region === 'drag' ? 1 : 0]);
            }
            var text = JSON.stringify(rects);
            if (text !== last) {
                last = text;
                bridge.regions(text);
            }
        }
        function later() {
            if (!timer)
                timer = setTimeout(scan, 300);
        }
        function start() {
            scan();
            new MutationObserver(later).observe(document.documentElement,
                                                { attributes: true, childList: true, subtree: true });
            window.addEventListener('resize', later);
            window.addEventListener('scroll', later, true);
        }
        if (document.readyState === 'loading')
            document.addEventListener('DOMContentLoaded', start);
        else
            start();
    }

    if (broken)
        return;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects[name];
        if (!bridge) {
            broken = true;
            queue.forEach(refuse);
            queue = [];
            return;
        }
        bridge.replied.connect(function (to, id, success, response, code) {
            if (to === token)
                answer(id, success, code, response);
        });
        queue.forEach(forward);
        queue = [];
        bridge.ownPage(window.location.href, function (own) {
            if (own)
                watchRegions();
        });
    });
})();
